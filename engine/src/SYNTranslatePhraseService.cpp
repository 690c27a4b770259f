/*
 * Wraps the engine's C entry points for its two translator slots, 1 and 2; each First and Second
 * method only fixes the index. A text longer than kPieceBytes is cut into pieces, and each piece
 * is translated alone. The results are joined with the whitespace that separated the pieces. A
 * piece whose translation overflows the engine's fixed result buffer is halved again, down to
 * kSmallestPieceBytes. Every failure becomes an SYNError built by errorWithCode and handed back
 * only when the caller passed a pointer for it; a failed translation returns an empty string.
 */
#include "synaptra/SYNTranslatePhraseService.h"

#include "EngineLog.h"
#include "EngineMessages.h"
#include "SlotLoad.h"
#include "TextPieces.h"
#include "synaptra/quorvalde_c_translator.h"

#include <optional>
#include <string_view>
#include <vector>

namespace {

// A null `out` lets callers ignore the error.
void report(SYNError *out, const SYNError &error) {
    if (out != nullptr)
        *out = error;
}

// Pieces are halved no further than this when a translation outgrows the buffer.
constexpr size_t kSmallestPieceBytes = 256;

// Declared ahead because translatePiece and translatePieces call each other when halving.
std::optional<std::string> translatePieces(const SYNTranslatePhraseService &service,
                                           const std::vector<synaptra::TextPiece> &pieces, int index,
                                           SYNError *error);

// One engine call; a result too large for the engine's buffer is retried as two halves.
std::optional<std::string> translatePiece(const SYNTranslatePhraseService &service, std::string_view text,
                                          int index, SYNError *error) {
    // Copied because the entry point takes a writable NUL-terminated char pointer, and a
    // string_view piece carries no terminator.
    std::vector<char> source(text.begin(), text.end());
    source.push_back('\0');
    // Both buffers are kQuorvaldeBufferSize bytes, the size the entry point writes its result and
    // messages into.
    std::vector<char> result(kQuorvaldeBufferSize, '\0');
    std::vector<char> errorBuffer(kQuorvaldeBufferSize, '\0');
    const int code = translateQuorvalde(source.data(), result.data(), index, errorBuffer.data());
    synaptra::engineLog("translate = ", code);
    if (code == 0)
        return std::string(result.data());

    // A translation longer than the buffer: the two halves fit where the whole did not.
    const bool tooLarge =
        code == 5 && std::string_view(errorBuffer.data()).rfind(synaptra::kResultTooLarge, 0) == 0;
    // Only texts of at least 512 bytes are halved, by splitting at a limit just over half their
    // size; a smaller piece that still overflows is reported.
    if (tooLarge && text.size() >= 2 * kSmallestPieceBytes)
        return translatePieces(service, synaptra::splitIntoPieces(text, text.size() / 2 + 1), index, error);
    report(error, service.errorWithCode(code, errorBuffer.data()));
    return std::nullopt;
}

// The pieces' translations joined by the whitespace between them; like the engine's result,
// the whole does not end with the whitespace that ended the text.
std::optional<std::string> translatePieces(const SYNTranslatePhraseService &service,
                                           const std::vector<synaptra::TextPiece> &pieces, int index,
                                           SYNError *error) {
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::optional<std::string> part = translatePiece(service, pieces[i].text, index, error);
        // The first piece that fails stops the whole text; that piece has already reported its
        // error.
        if (!part)
            return std::nullopt;
        joined += *part;
        // No whitespace is added after the last piece.
        if (i + 1 < pieces.size())
            joined += pieces[i].after;
    }
    return joined;
}

} // namespace

bool SYNTranslatePhraseService::initBothWithFirstModelDirPath(
    const std::string &firstModelDirPath, const std::string &firstFromModelPath,
    const std::string &firstToModelPath, const std::string &secondModelDirPath,
    const std::string &secondFromModelPath, const std::string &secondToModelPath, SYNError *error) {
    // && short-circuits: if the first slot fails, the second is not attempted. A failure of the
    // second leaves the first loaded.
    return setFirstWithModelDirPath(firstModelDirPath, firstFromModelPath, firstToModelPath, error) &&
           setSecondWithModelDirPath(secondModelDirPath, secondFromModelPath, secondToModelPath, error);
}

bool SYNTranslatePhraseService::setFirstWithModelDirPath(const std::string &modelDirPath,
                                                         const std::string &fromModelPath,
                                                         const std::string &toModelPath, SYNError *error) {
    return initWithModelDirPath(modelDirPath, fromModelPath, toModelPath, 1, error);
}

bool SYNTranslatePhraseService::setSecondWithModelDirPath(const std::string &modelDirPath,
                                                          const std::string &fromModelPath,
                                                          const std::string &toModelPath, SYNError *error) {
    return initWithModelDirPath(modelDirPath, fromModelPath, toModelPath, 2, error);
}

std::string SYNTranslatePhraseService::translatedTextForFirstPairFromText(const std::string &text,
                                                                          SYNError *error,
                                                                          std::string *unknownWords) {
    return translatedTextFromText(text, 1, error, unknownWords);
}

std::string SYNTranslatePhraseService::translatedTextForSecondPairFromText(const std::string &text,
                                                                           SYNError *error,
                                                                           std::string *unknownWords) {
    return translatedTextFromText(text, 2, error, unknownWords);
}

bool SYNTranslatePhraseService::deallocCustomForFirstPairError(SYNError *error) {
    return deallocCustomForIndex(1, error);
}

bool SYNTranslatePhraseService::deallocCustomForSecondPairError(SYNError *error) {
    return deallocCustomForIndex(2, error);
}

bool SYNTranslatePhraseService::initWithModelDirPath(const std::string &modelDirPath,
                                                     const std::string &fromModelPath,
                                                     const std::string &toModelPath, int index,
                                                     SYNError *error) {
    std::vector<char> errorBuffer(kQuorvaldeBufferSize, '\0');
    synaptra::engineLog("index:  ", index);
    // initSlot sets this itself; it is only true when the files' contents, not reading them, made
    // the load fail.
    bool damaged = false;
    const int code = synaptra::initSlot(modelDirPath.c_str(), fromModelPath.c_str(), toModelPath.c_str(),
                                        index, errorBuffer.data(), damaged);
    synaptra::engineLog("Init = ", code);
    if (code == 0)
        return true;
    SYNError failure = errorWithCode(code, errorBuffer.data());
    // Tells the caller whether the model or a tokenizer must be installed again, which the numeric
    // status alone does not say.
    failure.filesDamaged = damaged;
    report(error, failure);
    return false;
}

std::string SYNTranslatePhraseService::translatedTextFromText(const std::string &text, int index,
                                                              SYNError *error, std::string *) {
    // The engine reads a NUL-terminated string: text with inner NULs ends at the first one.
    const std::string_view source(text.c_str());
    // Up to kPieceBytes the text goes to the engine in one call; on failure value_or yields an
    // empty string.
    if (source.size() <= kPieceBytes)
        return translatePiece(*this, source, index, error).value_or(std::string());

    // A long text goes piece by piece, each piece's result within the engine's buffer. A blank
    // one still goes to the engine, which reports it as empty.
    const std::vector<synaptra::TextPiece> pieces = synaptra::splitIntoPieces(source, kPieceBytes);
    if (pieces.empty())
        return translatePiece(*this, {}, index, error).value_or(std::string());
    return translatePieces(*this, pieces, index, error).value_or(std::string());
}

bool SYNTranslatePhraseService::deallocCustomForIndex(int index, SYNError *error) {
    std::vector<char> errorBuffer(kQuorvaldeBufferSize, '\0');
    // Closing a slot that is not loaded fails with the engine's "not loaded" status and message.
    const int code = closeQuorvalde(index, errorBuffer.data());
    synaptra::engineLog("close = ", code);
    if (code == 0)
        return true;
    report(error, errorWithCode(code, errorBuffer.data()));
    return false;
}

// `code` is always the service's own kErrorCode; the engine's status is kept in codeONMT and, as
// text, under kCodeKey.
SYNError SYNTranslatePhraseService::errorWithCode(int code, const std::string &description) const {
    SYNError error;
    error.domain = className();
    error.code = kErrorCode;
    error.description = description;
    error.codeONMT = code;
    error.userInfo[kErrorKey] = kErrorValue;
    error.userInfo[kCodeKey] = std::to_string(code);
    synaptra::engineLog(error.domain, " ", error.code, " ", error.description);
    return error;
}
