// The load behind initQuorvalde, for the engine's service class: it also says what the entry
// point's status cannot, whether a failed load names the files' contents.
#pragma once

namespace synaptra {

// initQuorvalde's statuses and messages; `damaged` is set when the model or a tokenizer does not
// read as one (it will not load until it is installed again), and cleared for every other outcome.
int initSlot(const char *modelDir, const char *fromModelPath, const char *toModelPath, int index, char *error,
             bool &damaged);

} // namespace synaptra
