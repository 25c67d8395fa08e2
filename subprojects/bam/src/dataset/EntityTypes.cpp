/*
 * Provides the common attributes of dataset entities: a fixed element version, random unique ids
 * and time-stamped names. Each constructor in the entity chain adds its attributes on top of its
 * base's. BaseEntityType sets "Version"; StrictEntityType adds "MetaType", "TimeStampedName" and
 * "UniqueId"; InputOutputDataType adds "ResourceId". Unique ids come from one process-wide boost
 * uuid generator, which draws its bits from /dev/urandom through UrandomEngine.
 */
#include "quorin/bam/dataset/EntityTypes.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include <boost/uuid/entropy_error.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "DataSetTimeStamp.h"

namespace Quorin {
namespace BAM {
namespace internal {
namespace {

// Random bits straight from /dev/urandom, for boost's uuid generator. The
// device stays open for the life of the process.
class UrandomEngine
{
public:
    using result_type = uint32_t;

    UrandomEngine()
    {
        fd_ = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw boost::uuids::entropy_error(errno, "open /dev/urandom");
    }
    // Copying is deleted so the descriptor is never closed twice.
    UrandomEngine(const UrandomEngine&) = delete;
    UrandomEngine& operator=(const UrandomEngine&) = delete;
    ~UrandomEngine() { ::close(fd_); }

    // min and max let boost treat the engine as a uniform random bit generator over all 32-bit
    // values.
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

    result_type operator()()
    {
        result_type value = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(&value);
        std::size_t got = 0;
        while (got < sizeof value) {
            const ssize_t n = ::read(fd_, bytes + got, sizeof value - got);
            // A read interrupted by a signal is retried. Short reads continue where the last one
            // stopped until all four bytes are in.
            if (n < 0 && errno == EINTR) continue;
            // A device that reports its end would otherwise be read forever.
            if (n <= 0) throw boost::uuids::entropy_error(n < 0 ? errno : EIO, "read");
            got += static_cast<std::size_t>(n);
        }
        return value;
    }

private:
    int fd_ = -1;
};

struct UuidSource
{
    UrandomEngine engine;
    // The generator is given the engine member. The engine is declared first, so it is constructed
    // before the generator.
    boost::uuids::basic_random_generator<UrandomEngine> generator{engine};
};

UuidSource& TheUuidSource()
{
    // A failed construction leaves the static unset, so the next call tries
    // again to open the device.
    static UuidSource source;
    return source;
}

}  // namespace

const std::string& CurrentElementVersion()
{
    static const std::string version{"3.0.1"};
    return version;
}

// Each call draws fresh random bits. A device that cannot be opened or read makes this throw
// boost::uuids::entropy_error.
std::string MakeUniqueId() { return boost::uuids::to_string(TheUuidSource().generator()); }

std::string MakeTimeStampedName(const std::string& metaType)
{
    std::string name = metaType;
    // Only ASCII capitals are lowered, and dots become underscores. Example: meta type "A.Bc"
    // gives "a_bc-" followed by the compact UTC time stamp.
    for (char& c : name) {
        if (c == '.')
            c = '_';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name + '-' + ToDataSetFormat(std::chrono::system_clock::now());
}

BaseEntityType::BaseEntityType(const std::string& label, XsdSchema schema) : DataSetElement{label, schema}
{
    SetAttribute("Version", CurrentElementVersion());
}
BaseEntityType::~BaseEntityType() = default;

DataEntityType::DataEntityType(const std::string& label, XsdSchema schema) : BaseEntityType{label, schema} {}
DataEntityType::~DataEntityType() = default;

// Every construction reads the clock and draws a new unique id, so two elements built with the
// same arguments still get separate ids.
StrictEntityType::StrictEntityType(const std::string& metaType, const std::string& label, XsdSchema schema)
    : BaseEntityType{label, schema}
{
    SetAttribute("MetaType", metaType);
    SetAttribute("TimeStampedName", MakeTimeStampedName(metaType));
    SetAttribute("UniqueId", MakeUniqueId());
}
StrictEntityType::~StrictEntityType() = default;

InputOutputDataType::InputOutputDataType(const std::string& metaType, const std::string& resourceId,
                                         const std::string& label, XsdSchema schema)
    : StrictEntityType{metaType, label, schema}
{
    SetAttribute("ResourceId", resourceId);
}
InputOutputDataType::~InputOutputDataType() = default;

// Adds nothing to InputOutputDataType's attributes.
IndexedDataType::IndexedDataType(const std::string& metaType, const std::string& resourceId,
                                 const std::string& label, XsdSchema schema)
    : InputOutputDataType{metaType, resourceId, label, schema}
{
}
IndexedDataType::~IndexedDataType() = default;

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
