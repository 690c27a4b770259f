/*
 * Encrypts and decrypts tokenizer models with AES-256-CBC under the key and IV below, and loads an
 * encrypted model file into a sentencepiece processor. The plaintext is a 16-byte header whose
 * first four bytes hold the model length, least significant first, then the model, zero-padded to
 * whole 16-byte blocks. Cipher padding is off, so ciphertext and plaintext have the same size.
 * loadEncryptedTokenizer decrypts only the first block to learn the length, then only the blocks
 * holding the model. isDamagedTokenizer sorts its statuses into damaged files and failures of the
 * moment.
 */
#include "EncryptedTokenizer.h"

#include "EngineLog.h"
#include "synaptra/TokenizerCipher.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace synaptra {

// runCipher and decryptInPlace both use this key and IV, so one pair both encrypts and decrypts.
const unsigned char key[32] = {0x3f, 0x9a, 0x61, 0xc0, 0x8e, 0x2d, 0x74, 0xb5, 0xa1, 0xc6, 0xe9,
                               0x3f, 0x0d, 0x58, 0xb2, 0x7e, 0x64, 0xa0, 0xf1, 0xd9, 0xc3, 0xb8,
                               0x72, 0x5e, 0x0a, 0x4d, 0x96, 0xf1, 0xb2, 0xc7, 0xe8, 0x53};
const unsigned char iv[16] = {0xd4, 0x1e, 0x8b, 0x72, 0x05, 0xc9, 0x3f, 0xa6,
                              0xe1, 0x7b, 0x3c, 0x09, 0x48, 0xaf, 0x5d, 0x62};
const unsigned char salt[8] = {0x8c, 0x27, 0xf0, 0xa4, 0xe5, 0xb9, 0x13, 0xd6};

namespace {

// The AES block size; the header fills exactly one block, so the first block alone yields the
// length.
constexpr size_t kBlock = 16;
constexpr size_t kHeader = 16;
// Tokenizer models are a few megabytes at most; a larger length field is damage.
constexpr uint32_t kMaxModelBytes = 64u << 20;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool runCipher(bool encrypt, const std::string &in, std::string &out) {
    // EVP takes lengths as int.
    if (in.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return false;
    // EVP may write up to one block beyond the input; with padding off the final size equals the
    // input, and input that is not whole blocks fails in EVP_CipherFinal_ex.
    out.assign(in.size() + kBlock, '\0');
    int written = 0, finalWritten = 0;
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char *>(in.data()),
                         static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), dst + written, &finalWritten) != 1)
        return false;
    out.resize(static_cast<size_t>(written + finalWritten));
    return true;
}

// Decrypts whole blocks in place (CBC allows it), from the start of the file.
bool decryptInPlace(std::string &buffer) {
    // One update over the same input and output buffer; with padding off and whole blocks, all
    // bytes come out of the update and no final call is needed.
    if (buffer.size() % kBlock != 0 || buffer.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return false;
    auto *data = reinterpret_cast<unsigned char *>(buffer.data());
    int written = 0;
    return EVP_DecryptUpdate(ctx.get(), data, &written, data, static_cast<int>(buffer.size())) == 1 &&
           static_cast<size_t>(written) == buffer.size();
}

// E.g. first bytes 0x10 0x27 0x00 0x00 give 10000.
uint32_t lengthField(const std::string &plain) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(plain[static_cast<size_t>(i)])) << (8 * i);
    return n;
}

std::string wrongLength(uint64_t size) {
    return "Encrypted tokenizer of " + std::to_string(size) +
           " bytes: the length must be a positive multiple of 16";
}

std::string lengthPastEnd(uint32_t n, uint64_t size) {
    return "Tokenizer length field " + std::to_string(n) + " runs past the " + std::to_string(size) +
           "-byte file";
}

struct FileDescriptor {
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    // A failed open gives -1, which is held but not closed.
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

// Fills `buffer` from `offset`; false on an error or a file shorter than the buffer. preadv, not
// pread: the fortified pread checks only buffers whose size the compiler knows, which a string's
// is not, and a plain pread in a library without any checked call reads to lintian as a library
// built without _FORTIFY_SOURCE.
bool readAt(int fd, uint64_t offset, std::string &buffer) {
    size_t done = 0;
    // Loops over short reads and retries EINTR; zero bytes means the file ended before the buffer
    // was full.
    while (done < buffer.size()) {
        iovec part{buffer.data() + done, buffer.size() - done};
        const ssize_t got = ::preadv(fd, &part, 1, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

std::string encryptTokenizerModel(const std::string &serializedModel) {
    std::string plain(kHeader, '\0');
    // Sizes beyond 32 bits do not fit the field.
    const auto n = static_cast<uint32_t>(serializedModel.size());
    for (int i = 0; i < 4; ++i)
        plain[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    plain += serializedModel;
    // E.g. a 100-byte model gives 116 bytes, padded to 128.
    plain.resize((plain.size() + kBlock - 1) / kBlock * kBlock, '\0');
    std::string cipher;
    // The plaintext is at least one block, so an empty result can only mean the cipher failed.
    if (!runCipher(true, plain, cipher))
        return {};
    return cipher;
}

bool decryptTokenizerFile(const std::string &file, std::string &serializedModel, std::string &error) {
    // Same size rule as the file loader: at least one block and whole blocks only.
    if (file.size() < kHeader || file.size() % kBlock != 0) {
        error = wrongLength(file.size());
        return false;
    }
    std::string plain;
    // With padding off the plaintext must be exactly as long as the file.
    if (!runCipher(false, file, plain) || plain.size() != file.size()) {
        error = "Tokenizer decryption failed";
        return false;
    }
    const uint32_t n = lengthField(plain);
    // E.g. a 128-byte file allows lengths up to 112.
    if (n > plain.size() - kHeader) {
        error = lengthPastEnd(n, plain.size());
        return false;
    }
    // The trailing zero padding is dropped.
    serializedModel.assign(plain, kHeader, n);
    return true;
}

sentencepiece::util::Status loadEncryptedTokenizer(sentencepiece::SentencePieceProcessor &processor,
                                                   const std::string &path) {
    using sentencepiece::util::Status;
    using sentencepiece::util::StatusCode;
    engineLog("Load model file ", path);
    // Non-blocking, so that opening a FIFO never waits for a writer; only regular files are read.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) {
        const int err = errno;
        // Only these three codes, also used below for read failures, are what isDamagedTokenizer
        // treats as not damage.
        const StatusCode code = err == ENOENT || err == ENOTDIR ? StatusCode::kNotFound
                                : err == EACCES || err == EPERM ? StatusCode::kPermissionDenied
                                                                : StatusCode::kUnavailable;
        return Status(code, "\"" + path + "\": " + std::strerror(err));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return Status(StatusCode::kUnavailable, "Cannot read \"" + path + "\": " + std::strerror(errno));
    // A non-regular file is kInvalidArgument, which isDamagedTokenizer counts as damage.
    if (!S_ISREG(info.st_mode))
        return Status(StatusCode::kInvalidArgument, "\"" + path + "\" is not a regular file");
    const auto size = static_cast<uint64_t>(info.st_size);
    engineLog("ReadBinary length ", size);
    if (size < kHeader || size % kBlock != 0)
        return Status(StatusCode::kDataLoss, "\"" + path + "\": " + wrongLength(size));

    // The first block alone gives the length field: a damaged file is refused before the rest
    // of it is read, and only the blocks holding the model are read and decrypted.
    std::string plain(kBlock, '\0');
    if (!readAt(file.fd, 0, plain) || !decryptInPlace(plain))
        return Status(StatusCode::kUnavailable, "Cannot read \"" + path + "\"");
    const uint32_t n = lengthField(plain);
    // size >= kHeader was checked above, so the subtraction cannot wrap.
    if (n > size - kHeader)
        return Status(StatusCode::kDataLoss, "\"" + path + "\": " + lengthPastEnd(n, size));
    if (n > kMaxModelBytes)
        return Status(StatusCode::kResourceExhausted, "\"" + path + "\": a tokenizer model of " +
                                                          std::to_string(n) + " bytes is larger than the " +
                                                          std::to_string(kMaxModelBytes) + " allowed");
    // E.g. n = 100 reads (16 + 100 + 15) / 16 * 16 = 128 bytes, whatever the file's size;
    // decryptInPlace starts from the IV, so the read starts again at offset 0.
    plain.assign((kHeader + n + kBlock - 1) / kBlock * kBlock, '\0');
    if (!readAt(file.fd, 0, plain) || !decryptInPlace(plain))
        return Status(StatusCode::kUnavailable, "Cannot read \"" + path + "\"");
    engineLog("LoadFromSerialized", n);
    // The view skips the header and the trailing padding; the processor's status is returned as it
    // is.
    return processor.LoadFromSerializedProto(std::string_view(plain).substr(kHeader, n));
}

bool isDamagedTokenizer(const sentencepiece::util::Status &status) {
    using sentencepiece::util::StatusCode;
    const StatusCode code = status.code();
    // Every other failure counts as damage, including kDataLoss, kResourceExhausted,
    // kInvalidArgument and the processor's own parse errors.
    return !status.ok() && code != StatusCode::kNotFound && code != StatusCode::kPermissionDenied &&
           code != StatusCode::kUnavailable;
}

} // namespace synaptra
