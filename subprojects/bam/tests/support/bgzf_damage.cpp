// bgzf-damage KIND BLOCK IN OUT: writes IN with its BGZF block BLOCK spoiled
// as KIND says (see DamagedBgzf.h), for the shell tests of the programs.
#include <exception>
#include <iostream>
#include <string>

#include "support/DamagedBgzf.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: bgzf-damage KIND BLOCK IN OUT\nkinds:";
        for (const BamTest::BlockDamage& kind : BamTest::BlockDamages())
            std::cerr << ' ' << kind.name;
        std::cerr << '\n';
        return 2;
    }
    try {
        BamTest::WriteFileBytes(argv[4], BamTest::Damage(BamTest::ReadFileBytes(argv[3]), argv[1],
                                                         std::stoul(argv[2])));
    } catch (const std::exception& e) {
        std::cerr << "bgzf-damage: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
