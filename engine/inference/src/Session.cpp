// Sessions over TorchScript saved models.
#include "Internal.h"
#include "ThreadPolicy.h"

#include <ATen/Parallel.h>
#include <torch/script.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

using namespace synaptra_inference;

struct TF_Session {
    torch::jit::Module module;
    std::string method;
    std::shared_ptr<OperationTable> table;
    size_t inputCount = 0;
};

namespace {

// Name of the TorchScript archive looked up inside the export directory given to a load.
constexpr const char *kSavedModelFile = "saved_model.pt";

// Compute threads, set up once before the first model loads. libtorch hands matrix products
// to OpenBLAS, which (as Debian ships it) runs its own pthread pool beside libtorch's OpenMP
// pool; with both pools busy, runs on a loaded machine took many times longer. So with such a
// BLAS, OpenMP keeps one thread and the BLAS pool gets each run's threads (see ThreadPolicy.h).
class ComputeThreads {
public:
    // The first call constructs the object, which reads the thread setting and sizes libtorch's
    // pools; loads call this before loading a model so that setup happens before libtorch runs any
    // work. C++ guarantees the static is built once, even when several threads make the first
    // call.
    static ComputeThreads &instance() {
        static ComputeThreads threads;
        return threads;
    }

    // Sizes the pools for one run from the allowed maximum, whether the count is fixed, how busy
    // other programs keep the machine (skipped when fixed), the online CPUs and the physical
    // cores. The pools are touched only when the count differs from the one applied last.
    void beforeRun() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const bool fixed = m_fixed.load();
        const double others = fixed ? 0.0 : m_others.runnable(OthersLoad::Clock::now());
        const int n = threadsForRun(m_maxThreads.load(), fixed, others, m_onlineCpus, m_cores);
        // exchange stores n and returns the previous count; an equal value means the pools already
        // have this size.
        if (m_current.exchange(n) == n)
            return;
        // With a BLAS pool of its own, only that pool grows or shrinks and OpenMP stays at the
        // single thread set in the constructor; otherwise libtorch's pool is resized as well.
        if (m_setBlasThreads != nullptr)
            m_setBlasThreads(n);
        if (!m_blasOwnPool)
            at::set_num_threads(n);
    }

    // threads > 0 fixes the count of every run; 0 gives the built-in choice, even over the variable.
    int set(int threads) {
        // Runs without the mutex, hence the atomics. For example, set(6) fixes every run at 6 and
        // returns 6, while set(0) or a negative value returns to m_defaultThreads and hands the
        // count back to the load-dependent choice.
        m_fixed = threads > 0;
        m_maxThreads = threads > 0 ? threads : m_defaultThreads;
        // Clearing the last applied count makes the next beforeRun compare against 0 rather than a
        // stale value.
        m_current = 0;
        return m_maxThreads;
    }

private:
    ComputeThreads() {
        m_cores = std::max(1, machineCores());
        // sysconf returns -1 on error; the floor of 1 keeps the count positive.
        m_onlineCpus = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
        m_defaultThreads = defaultThreads(m_cores);
        set(threadsFromSetting(std::getenv(kThreadsVariable)));
        using SetThreads = void (*)(int);
        using GetParallel = int (*)();
        // RTLD_NOLOAD hands back a handle only for a library already in the process and never
        // loads one. The OpenBLAS soname is tried first, then the generic BLAS name, and the
        // search stops at the first that exports openblas_set_num_threads.
        for (const char *library : {"libopenblas.so.0", "libblas.so.3"}) {
            void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
            if (handle == nullptr)
                continue;
            m_setBlasThreads = reinterpret_cast<SetThreads>(dlsym(handle, "openblas_set_num_threads"));
            const auto parallel = reinterpret_cast<GetParallel>(dlsym(handle, "openblas_get_parallel"));
            // 1: OpenBLAS built on pthreads; with OpenMP it shares libtorch's pool.
            m_blasOwnPool = m_setBlasThreads != nullptr && parallel != nullptr && parallel() == 1;
            dlclose(handle); // the library stays loaded through libtorch
            if (m_setBlasThreads != nullptr)
                break;
        }
        try {
            // TorchScript only uses the inter-op pool for fork(), which the models never call.
            at::set_num_interop_threads(1);
        } catch (const std::exception &) {
            // Already started by another user of libtorch in this process: keep its size.
        }
        // One OpenMP thread when the BLAS runs its own pool, so the two pools do not compete;
        // otherwise OpenMP gets the full maximum.
        at::set_num_threads(m_blasOwnPool ? 1 : m_maxThreads.load());
    }

    // Derived from the core count and used whenever set() is given 0 or less.
    int m_defaultThreads = 1;
    int m_cores = 1;
    int m_onlineCpus = 1;
    std::mutex m_mutex; // the engine serialises runs; other callers of the layer need not
    OthersLoad m_others;
    // True when a positive count was given, which makes beforeRun skip the load measurement.
    std::atomic<bool> m_fixed{false};
    std::atomic<int> m_maxThreads{1};
    // Count applied to the pools by the last run; 0 means none has been applied since construction
    // or the last set().
    std::atomic<int> m_current{0};
    void (*m_setBlasThreads)(int) = nullptr;
    // True only when OpenBLAS reports a pthreads build, whose pool is separate from libtorch's
    // OpenMP pool.
    bool m_blasOwnPool = false;
};

// Text without a newline comes back whole; "a\nb" gives "a".
std::string firstLine(const std::string &text) {
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// The interpreter's first line alone says little ("The following operation failed in the
// TorchScript interpreter."); runs keep every line, loads only the first.
std::string errorText(const std::exception &e, bool everyLine) {
    // For c10::Error, what() carries a C++ backtrace, and what_without_backtrace drops it.
    std::string text = e.what();
    if (const auto *c10 = dynamic_cast<const c10::Error *>(&e))
        text = c10->what_without_backtrace();
    return everyLine ? text : firstLine(text);
}

// The archive can be opened now: a failure to open it (no descriptor left, no memory, the file gone
// in the middle of a rename) says so in its code, apart from an archive that does not read.
bool canOpen(const std::filesystem::path &file, TF_Status *status) {
    // The descriptor is opened only to probe access and is closed at once; torch::jit::load opens
    // the file itself.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // errno is saved at once because strerror and the string building below could change it.
    // ENOENT and ENOTDIR become TF_NOT_FOUND, EACCES and EPERM TF_PERMISSION_DENIED, ENOMEM
    // TF_RESOURCE_EXHAUSTED, and anything else, such as running out of descriptors,
    // TF_UNAVAILABLE.
    const int err = errno;
    // Out of memory is told as such; no descriptor left is a passing failure like any other.
    const TF_Code code = err == ENOENT || err == ENOTDIR ? TF_NOT_FOUND
                         : err == EACCES || err == EPERM ? TF_PERMISSION_DENIED
                         : err == ENOMEM                 ? TF_RESOURCE_EXHAUSTED
                                                         : TF_UNAVAILABLE;
    setStatus(status, code, "Cannot open saved model archive " + file.string() + ": " + std::strerror(err));
    return false;
}

// An allocation that failed, in the C++ runtime or in libtorch's allocator (which throws a
// plain c10::Error): the caller is told it ran out of memory, not that the model is bad.
bool allocationFailed(const std::exception &e) {
    if (dynamic_cast<const std::bad_alloc *>(&e) != nullptr)
        return true;
    // The full message, every line included, is searched because the allocator's words need not be
    // on the first line; the match is case-sensitive.
    const std::string text = errorText(e, true);
    for (const char *sign : {"can't allocate memory", "Out of Memory", "Could not allocate memory"})
        if (text.find(sign) != std::string::npos)
            return true;
    return false;
}

// Appends to `names` without clearing them first. An empty list passes with no names, and a single
// non-string element fails the whole attribute.
bool readNameList(const torch::jit::Module &module, const char *attribute, std::vector<std::string> &names,
                  TF_Status *status) {
    if (!module.hasattr(attribute)) {
        setStatus(status, TF_INVALID_ARGUMENT,
                  std::string("Saved model has no attribute '") + attribute + "'");
        return false;
    }
    const c10::IValue value = module.attr(attribute);
    if (!value.isList()) {
        setStatus(status, TF_INVALID_ARGUMENT,
                  std::string("Saved model attribute '") + attribute + "' is not a list of names");
        return false;
    }
    for (const c10::IValue &item : value.toListRef()) {
        if (!item.isString()) {
            setStatus(status, TF_INVALID_ARGUMENT,
                      std::string("Saved model attribute '") + attribute + "' is not a list of names");
            return false;
        }
        names.push_back(item.toStringRef());
    }
    return true;
}

// TF_STRING and any value outside the enum leave ok false; the kFloat returned then carries no
// meaning.
torch::ScalarType scalarTypeOf(TF_DataType type, bool &ok) {
    ok = true;
    switch (type) {
    case TF_FLOAT:
        return torch::kFloat;
    case TF_DOUBLE:
        return torch::kDouble;
    case TF_INT32:
        return torch::kInt;
    case TF_UINT8:
        return torch::kByte;
    case TF_INT16:
        return torch::kShort;
    case TF_INT8:
        return torch::kChar;
    case TF_INT64:
        return torch::kLong;
    case TF_BOOL:
        return torch::kBool;
    case TF_STRING:
        break;
    }
    ok = false;
    return torch::kFloat;
}

// The reverse of scalarTypeOf; scalar types outside these eight, such as half precision, are
// refused.
bool dataTypeOf(torch::ScalarType type, TF_DataType &out) {
    switch (type) {
    case torch::kFloat:
        out = TF_FLOAT;
        return true;
    case torch::kDouble:
        out = TF_DOUBLE;
        return true;
    case torch::kInt:
        out = TF_INT32;
        return true;
    case torch::kByte:
        out = TF_UINT8;
        return true;
    case torch::kShort:
        out = TF_INT16;
        return true;
    case torch::kChar:
        out = TF_INT8;
        return true;
    case torch::kLong:
        out = TF_INT64;
        return true;
    case torch::kBool:
        out = TF_BOOL;
        return true;
    default:
        return false;
    }
}

// A [B, T] string tensor becomes the List[List[str]] the serving methods take.
bool toArgument(const TF_Tensor *tensor, c10::IValue &argument, TF_Status *status) {
    // Elements are read in row-major order: with dims [2, 3], element 4 is row 1, column 1 (1 * 3
    // + 1).
    if (tensor->type == TF_STRING) {
        if (tensor->dims.size() != 2) {
            setStatus(status, TF_INVALID_ARGUMENT, "String inputs must have two dimensions");
            return false;
        }
        std::vector<std::string> elements;
        if (!readStringTensor(tensor, elements, status))
            return false;
        const auto rows = static_cast<size_t>(tensor->dims[0]);
        const auto cols = static_cast<size_t>(tensor->dims[1]);
        c10::List<c10::List<std::string>> batch;
        batch.reserve(rows);
        for (size_t r = 0; r < rows; ++r) {
            c10::List<std::string> row;
            row.reserve(cols);
            for (size_t c = 0; c < cols; ++c)
                row.push_back(std::move(elements[r * cols + c]));
            batch.push_back(std::move(row));
        }
        argument = std::move(batch);
        return true;
    }
    bool known = false;
    const torch::ScalarType scalar = scalarTypeOf(tensor->type, known);
    if (!known) {
        setStatus(status, TF_UNIMPLEMENTED, "Unsupported input tensor type");
        return false;
    }
    // from_blob only views the caller's buffer, and clone copies it, so the argument never points
    // into memory the caller still owns.
    argument = torch::from_blob(tensor->data, tensor->dims, torch::TensorOptions().dtype(scalar)).clone();
    return true;
}

// Nested lists of strings of any depth become a rectangular TF_STRING tensor padded with "".
void measure(const c10::IValue &value, size_t depth, std::vector<int64_t> &shape, bool &ok) {
    // Records the longest list found at each depth in shape. Every string must sit at the depth
    // shape has reached when it is seen, and nesting deeper than 9 levels is refused. For example,
    // [["a","b"],["c"]] gives shape [2, 2].
    if (value.isString()) {
        if (depth != shape.size())
            ok = false;
        return;
    }
    if (!value.isList()) {
        ok = false;
        return;
    }
    if (depth >= shape.size()) {
        if (depth > 8) {
            ok = false;
            return;
        }
        shape.resize(depth + 1, 0);
    }
    const auto &items = value.toListRef();
    shape[depth] = std::max<int64_t>(shape[depth], static_cast<int64_t>(items.size()));
    for (const c10::IValue &item : items)
        measure(item, depth + 1, shape, ok);
}

// Writes each string at base plus the stride of its depth times its index. With shape [2, 2], "c"
// in [["a","b"],["c"]] lands at 0 + 2 * 1 + 1 * 0 = 2, and element 3 stays "".
void place(const c10::IValue &value, size_t depth, size_t base, const std::vector<int64_t> &shape,
           std::vector<std::string> &elements) {
    if (value.isString()) {
        elements[base] = value.toStringRef();
        return;
    }
    size_t stride = 1;
    for (size_t d = depth + 1; d < shape.size(); ++d)
        stride *= static_cast<size_t>(shape[d]);
    size_t i = 0;
    for (const c10::IValue &item : value.toListRef())
        place(item, depth + 1, base + stride * i++, shape, elements);
}

TF_Tensor *toTensor(const c10::IValue &value, TF_Status *status) {
    if (value.isTensor()) {
        // contiguous() puts the values in row-major order, so data_ptr covers exactly numel *
        // element_size bytes.
        torch::Tensor t = value.toTensor().contiguous();
        TF_DataType type;
        if (!dataTypeOf(t.scalar_type(), type)) {
            setStatus(status, TF_UNIMPLEMENTED, "Unsupported output tensor type");
            return nullptr;
        }
        const std::vector<int64_t> dims(t.sizes().begin(), t.sizes().end());
        return makeTensorCopy(type, dims, t.data_ptr(), t.numel() * t.element_size());
    }
    std::vector<int64_t> shape;
    bool ok = true;
    measure(value, 0, shape, ok);
    if (!ok) {
        setStatus(status, TF_UNIMPLEMENTED, "Output is neither a tensor nor evenly nested lists of strings");
        return nullptr;
    }
    std::vector<std::string> elements(elementCount(shape));
    // An empty element list means some dimension is 0, which leaves place nothing to write.
    if (!elements.empty())
        place(value, 0, 0, shape, elements);
    return makeStringTensor(shape, elements);
}

// Checks every feed and fetch before anything runs, then converts the inputs, runs the method and
// converts only the requested outputs. Arguments are indexed by each operation's position, so
// inputs and outputs may be given in any order. On failure it returns false with status set.
bool runSession(TF_Session *session, const TF_Output *inputs, TF_Tensor *const *input_values, int ninputs,
                const TF_Output *outputs, TF_Tensor **output_values, int noutputs, TF_Status *status) {
    // The exact count, together with the given[] check below, means every signature input is fed
    // exactly once. Zero outputs are allowed: the model still runs and its results are dropped.
    if (ninputs != static_cast<int>(session->inputCount) ||
        (ninputs > 0 && (inputs == nullptr || input_values == nullptr)) ||
        (noutputs > 0 && (outputs == nullptr || output_values == nullptr)) || noutputs < 0) {
        setStatus(status, TF_INVALID_ARGUMENT,
                  "Expected " + std::to_string(session->inputCount) + " inputs and valid output slots");
        return false;
    }
    // A linear search of this session's own table, so operations from another graph or session are
    // refused.
    const auto owned = [&](const TF_Operation *op) {
        for (const auto &candidate : session->table->operations)
            if (candidate.get() == op)
                return true;
        return false;
    };
    std::vector<c10::IValue> arguments(session->inputCount);
    std::vector<bool> given(session->inputCount, false);
    for (int i = 0; i < ninputs; ++i) {
        const TF_Operation *op = inputs[i].oper;
        if (op == nullptr || !owned(op) || !op->isInput || inputs[i].index != 0 ||
            input_values[i] == nullptr) {
            setStatus(status, TF_INVALID_ARGUMENT,
                      "Input " + std::to_string(i) + " is not an input of this model");
            return false;
        }
        // Input positions run from 0 to inputCount - 1, as assigned at load, so position stays
        // inside given and arguments.
        const auto position = static_cast<size_t>(op->position);
        if (given[position]) {
            setStatus(status, TF_INVALID_ARGUMENT, "Input '" + op->name + "' is fed twice");
            return false;
        }
        given[position] = true;
        if (!toArgument(input_values[i], arguments[position], status))
            return false;
    }
    for (int i = 0; i < noutputs; ++i) {
        const TF_Operation *op = outputs[i].oper;
        if (op == nullptr || !owned(op) || op->isInput || outputs[i].index != 0) {
            setStatus(status, TF_INVALID_ARGUMENT,
                      "Output " + std::to_string(i) + " is not an output of this model");
            return false;
        }
    }

    // Sizes the compute pools before each run, after validation, so a refused call leaves the
    // pools alone.
    ComputeThreads::instance().beforeRun();

    // RAII guard that turns off autograd tracking until the function returns.
    c10::InferenceMode inference;
    // Exceptions from the model or from the conversions above propagate to TF_SessionRun, which
    // turns them into a status.
    const c10::IValue result = session->module.get_method(session->method)(std::move(arguments));
    std::vector<c10::IValue> values;
    // A method that returns one bare value is treated as a single output at position 0.
    if (result.isTuple())
        values = result.toTupleRef().elements().vec();
    else
        values.push_back(result);

    for (int i = 0; i < noutputs; ++i) {
        const auto position = static_cast<size_t>(outputs[i].oper->position);
        // Covers a model that returns fewer values than signature_outputs names; output_values[i]
        // stays null, as TF_SessionRun cleared it.
        if (position >= values.size()) {
            setStatus(status, TF_INTERNAL, "Model returned no value for '" + outputs[i].oper->name + "'");
        } else {
            output_values[i] = toTensor(values[position], status);
        }
        // A null result with the status still OK is reported as a failed allocation. Tensors
        // already converted are deleted, so a failed run hands back no outputs.
        if (output_values[i] == nullptr) {
            if (status->code == TF_OK)
                setStatus(status, TF_RESOURCE_EXHAUSTED, "Cannot allocate output");
            for (int j = 0; j < i; ++j) {
                TF_DeleteTensor(output_values[j]);
                output_values[j] = nullptr;
            }
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

// Refuses bad arguments, checks the archive can be opened, loads it, checks the tag method and
// signature lists, and only then fills the graph's operation table. Every early return frees the
// half-built session through its unique_ptr and leaves the graph untouched.
TF_Session *TF_LoadSessionFromSavedModel(const TF_SessionOptions *, const TF_Buffer *, const char *export_dir,
                                         const char *const *tags, int tags_len, TF_Graph *graph, TF_Buffer *,
                                         TF_Status *status) {
    // With no status there is no way to report anything, so the load returns null.
    if (status == nullptr)
        return nullptr;
    setStatus(status, TF_OK, "");
    if (export_dir == nullptr || graph == nullptr || tags == nullptr || tags_len < 1 || tags[0] == nullptr) {
        setStatus(status, TF_INVALID_ARGUMENT, "A saved-model load needs a directory, a graph and a tag");
        return nullptr;
    }
    // A graph holds one model; loading a second one into it is refused.
    if (!graph->table->operations.empty()) {
        setStatus(status, TF_FAILED_PRECONDITION, "The graph already holds a model");
        return nullptr;
    }
    const std::filesystem::path file = std::filesystem::path(export_dir) / kSavedModelFile;
    std::error_code ec;
    // The error_code overload reports filesystem errors as false instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) {
        setStatus(status, TF_NOT_FOUND,
                  std::string("No saved model in ") + export_dir + ": " + kSavedModelFile + " is missing");
        return nullptr;
    }
    if (!canOpen(file, status))
        return nullptr;
    // Constructed before the load so the inter-op pool size is set before libtorch can start that
    // pool.
    ComputeThreads::instance();
    auto session = std::make_unique<TF_Session>();
    try {
        // Weights on ordinary pages: on huge ones the kernel's zeroing of each fresh 2 MB page made the
        // first translation after start take 0.8-2.9 s instead of 0.7 s, and later runs gained nothing.
        session->module = torch::jit::load(file.string(), torch::kCPU);
    } catch (const std::bad_alloc &) {
        setStatus(status, TF_RESOURCE_EXHAUSTED, "Not enough memory to load " + file.string());
        return nullptr;
    } catch (const c10::OutOfMemoryError &e) {
        setStatus(status, TF_RESOURCE_EXHAUSTED,
                  "Not enough memory to load " + file.string() + ": " + errorText(e, false));
        return nullptr;
    } catch (const std::exception &e) {
        // Any other failure counts as an unreadable archive unless its message names a failed
        // allocation.
        setStatus(status, allocationFailed(e) ? TF_RESOURCE_EXHAUSTED : TF_DATA_LOSS,
                  "Unreadable saved model archive " + file.string() + ": " + errorText(e, false));
        return nullptr;
    }
    // Only the first tag is used; it names the TorchScript method that runs the model.
    session->method = tags[0];
    if (!session->module.find_method(session->method)) {
        setStatus(status, TF_NOT_FOUND,
                  "Saved model " + file.string() + " has no method '" + session->method + "' for its tag");
        return nullptr;
    }
    std::vector<std::string> inputNames, outputNames;
    if (!readNameList(session->module, "signature_inputs", inputNames, status) ||
        !readNameList(session->module, "signature_outputs", outputNames, status))
        return nullptr;
    // eval() puts the module and its submodules in evaluation mode before any run.
    session->module.eval();

    // Inputs get positions 0 to n - 1 among inputs and outputs 0 to m - 1 among outputs;
    // runSession uses these positions to index arguments and returned values.
    auto table = std::make_shared<OperationTable>();
    for (size_t i = 0; i < inputNames.size(); ++i)
        table->operations.push_back(
            std::make_unique<TF_Operation>(TF_Operation{inputNames[i], true, static_cast<int>(i)}));
    for (size_t i = 0; i < outputNames.size(); ++i)
        table->operations.push_back(
            std::make_unique<TF_Operation>(TF_Operation{outputNames[i], false, static_cast<int>(i)}));
    // Graph and session share the table, so the session keeps the operations its runs check alive
    // while it holds them.
    graph->table = table;
    session->table = table;
    session->inputCount = inputNames.size();
    // The caller owns the session from here and frees it with TF_DeleteSession.
    return session.release();
}

// Returns the largest thread count a run may now use.
int SYN_SetComputeThreads(int threads) {
    return ComputeThreads::instance().set(threads);
}

void TF_DeleteSession(TF_Session *session, TF_Status *status) {
    delete session;
    setStatus(status, TF_OK, "");
}

// Run options, target operations and run metadata are accepted but ignored.
void TF_SessionRun(TF_Session *session, const TF_Buffer *, const TF_Output *inputs,
                   TF_Tensor *const *input_values, int ninputs, const TF_Output *outputs,
                   TF_Tensor **output_values, int noutputs, const TF_Operation *const *, int, TF_Buffer *,
                   TF_Status *status) {
    if (status == nullptr)
        return;
    setStatus(status, TF_OK, "");
    if (session == nullptr) {
        setStatus(status, TF_INVALID_ARGUMENT, "No session");
        return;
    }
    // Outputs start as null so the cleanup paths only see tensors this call created.
    if (output_values != nullptr)
        for (int i = 0; i < noutputs; ++i)
            output_values[i] = nullptr;
    try {
        runSession(session, inputs, input_values, ninputs, outputs, output_values, noutputs, status);
    } catch (const std::exception &e) {
        // Frees any output made before the exception, so the caller owns nothing after a failed
        // run.
        for (int i = 0; i < noutputs && output_values != nullptr; ++i) {
            TF_DeleteTensor(output_values[i]);
            output_values[i] = nullptr;
        }
        setStatus(status, allocationFailed(e) ? TF_RESOURCE_EXHAUSTED : TF_INTERNAL,
                  "Model run failed: " + errorText(e, true));
    }
}

} // extern "C"
