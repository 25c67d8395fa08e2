// Stand-ins for the compiled-in chemistry models until they arrive; this
// file goes away with them.

namespace Quorin {
namespace Consensus {
namespace K1R1NoCov {
void Register() {}
}
namespace M_K2R2Beta {
void Register() {}
}
namespace M_K2R2v1 {
void Register() {}
}
namespace M_K2R2v2 {
void Register() {}
}
namespace M_K3R3v5 {
void Register() {}
}
}  // namespace Consensus
}  // namespace Quorin
