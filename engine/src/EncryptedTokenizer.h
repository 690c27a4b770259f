// Loads an encrypted tokenizer file (see synaptra/TokenizerCipher.h) into a processor.
#pragma once

#include <sentencepiece_processor.h>

#include <string>

namespace synaptra {

// A file that cannot be read now is "Not found", "Permission denied" or "Unavailable" (no
// descriptor or memory left, a read cut short); any other failure is the file's content.
sentencepiece::util::Status loadEncryptedTokenizer(sentencepiece::SentencePieceProcessor &processor,
                                                   const std::string &path);

// The load failed on what the file holds (it does not decrypt or parse), not on reading it.
bool isDamagedTokenizer(const sentencepiece::util::Status &status);

} // namespace synaptra
