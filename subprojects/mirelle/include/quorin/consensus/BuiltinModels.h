#pragma once

// The consensus models whose parameters are compiled in, one per chemistry
// family. Each Register files the model's creator with the model registry
// (origin Compiled) under its chemistry names on the first successful call;
// later calls do nothing. A name whose key the registry already holds throws
// Exception::DuplicateModel "duplicate model: 'name'".

namespace Quorin {
namespace Consensus {

namespace K1R1NoCov {
void Register();  // "K1-R1", form Snr
}
namespace M_K2R2Beta {
void Register();  // "M/K2-R2/beta", form Marginal
}
namespace M_K2R2v1 {
void Register();  // "M/K2-R2.1", form PwSnrA
}
namespace M_K2R2v2 {
void Register();  // "M/K2-R2.2", "M/K2-R2.3", "M/K3-R3", form PwSnr
}
namespace M_K3R3v5 {
void Register();  // "M/K3-R3/5.0", form PwSnr
}

}  // namespace Consensus
}  // namespace Quorin
