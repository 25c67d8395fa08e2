// tarselgc: phased consensus sequences of amplicon mixtures, with the reads
// sorted into the groups of a guide file before clustering.

#include <quorin/cli/Run.h>
#include <quorin/consensus/ModelRegistry.h>

#include "run/Options.h"
#include "run/RunBody.h"

namespace {

// The compiled-in consensus models are registered before any option is parsed.
const bool modelsRegistered = Quorin::Consensus::ModelRegistry::RegisterBuiltins(&modelsRegistered);

int Runner(const Quorin::CLI::Results& results)
{
    return Quorin::Tarsel::RunBody(results, Quorin::Tarsel::Program::Guided);
}

}  // namespace

int main(int argc, char* argv[])
{
    return Quorin::CLI::GuardMain([&] {
        const Quorin::CLI::Interface interface = Quorin::Tarsel::CreateGuidedInterface();
        return Quorin::CLI::Run(argc, argv, interface, Runner);
    });
}
