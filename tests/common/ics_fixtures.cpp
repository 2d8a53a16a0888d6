// ICS files for tests, written through libics in a temporary folder.
#include "ics_fixtures.h"

#include "ImageIO_internal.h"

#include <libics_ll.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace icsfixture {

// Creates a unique folder under $TMPDIR, or under /tmp when that variable is unset or empty.
// mkdtemp rewrites the trailing XXXXXX in place, hence the writable copy. Throws if no folder can
// be made.
TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalmio-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = buffer.data();
}

// Removes the folder and everything in it; errors go into an error code, so a failed removal does
// not throw.
TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Returns the file names in the folder, sorted so that tests do not depend on directory order.
std::vector<std::string> TempDir::Entries() const
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Bytes per element for each libics type: complex32 is two 4-byte floats and complex64 two
// doubles. Unlisted types count as 1.
size_t ElementSize(Ics_DataType type)
{
    switch (type) {
    case Ics_uint8:
    case Ics_sint8:
        return 1;
    case Ics_uint16:
    case Ics_sint16:
        return 2;
    case Ics_uint32:
    case Ics_sint32:
    case Ics_real32:
        return 4;
    case Ics_uint64:
    case Ics_sint64:
    case Ics_real64:
    case Ics_complex32:
        return 8;
    case Ics_complex64:
        return 16;
    default:
        return 1;
    }
}

// Fills out with count*components values 1, 4, 7, ... (3i+1) in native byte order. Narrow types
// wrap; for example, uint8 element 85 is 256, which becomes 0.
template <typename T>
void PutRamp(std::vector<unsigned char> &out, size_t count, size_t components = 1)
{
    out.resize(count * components * sizeof(T));
    for (size_t i = 0; i < count * components; ++i) {
        const T value = static_cast<T>(static_cast<long long>(i * 3 + 1));
        std::memcpy(out.data() + i * sizeof(T), &value, sizeof(T));
    }
}

}  // namespace

// Complex types get two ramp values per element, as floats or doubles. Unlisted types give an
// empty vector.
std::vector<unsigned char> Ramp(Ics_DataType type, size_t count)
{
    std::vector<unsigned char> out;
    switch (type) {
    case Ics_uint8: PutRamp<uint8_t>(out, count); break;
    case Ics_sint8: PutRamp<int8_t>(out, count); break;
    case Ics_uint16: PutRamp<uint16_t>(out, count); break;
    case Ics_sint16: PutRamp<int16_t>(out, count); break;
    case Ics_uint32: PutRamp<uint32_t>(out, count); break;
    case Ics_sint32: PutRamp<int32_t>(out, count); break;
    case Ics_uint64: PutRamp<uint64_t>(out, count); break;
    case Ics_sint64: PutRamp<int64_t>(out, count); break;
    case Ics_real32: PutRamp<float>(out, count); break;
    case Ics_real64: PutRamp<double>(out, count); break;
    case Ics_complex32: PutRamp<float>(out, count, 2); break;
    case Ics_complex64: PutRamp<double>(out, count, 2); break;
    default: break;
    }
    return out;
}

Ics_Error WriteIcs(const std::string &path, const IcsSpec &spec)
{
    imageio::ClassicLocale classic;  // libics's own switch is unsafe, see there
    ICS *ics = nullptr;
    // Big-endian data always go to a separate .raw source file, and version 1 is never chosen for
    // them.
    const bool separateSource = spec.bigEndian;
    // Version 1 is used when requested or when the file is to be compressed afterwards; for
    // example, version 2 with compressBits 16 still opens with "w1".
    const bool v1 = (spec.version == 1 || spec.compressBits > 0) && !separateSource;
    const char *mode = v1 ? "w1" : "w2";
    Ics_Error error = IcsOpen(&ics, path.c_str(), mode);
    if (error != IcsErr_Ok) {
        return error;
    }
    // Closes the handle before returning the error, so every early return releases it.
    auto fail = [&](Ics_Error e) {
        IcsClose(ics);
        return e;
    };
    if ((error = IcsSetLayout(ics, spec.type, int(spec.dims.size()), spec.dims.data())) !=
        IcsErr_Ok) {
        return fail(error);
    }
    std::string rawPath = path + ".raw";
    if (separateSource) {
        // The data in big-endian order, in a file of their own.
        const size_t e = ElementSize(spec.type);
        // Complex values are swapped per component, so a complex64 element swaps two 8-byte halves
        // rather than all 16 bytes.
        const size_t swapUnit = (spec.type == Ics_complex32 || spec.type == Ics_complex64) ? e / 2 : e;
        std::vector<unsigned char> swapped(spec.data);
        // A trailing part shorter than the unit is left as is.
        for (size_t i = 0; i + swapUnit <= swapped.size(); i += swapUnit) {
            std::reverse(swapped.begin() + long(i), swapped.begin() + long(i + swapUnit));
        }
        std::ofstream raw(rawPath, std::ios::binary);
        raw.write(reinterpret_cast<const char *>(swapped.data()), long(swapped.size()));
        if (!raw) {
            return fail(IcsErr_FWriteIds);
        }
        raw.close();
        // The source is the .raw file from offset 0, declared big-endian so that readers swap the
        // bytes back.
        if ((error = IcsSetSource(ics, rawPath.c_str(), 0)) != IcsErr_Ok ||
            (error = IcsSetByteOrder(ics, IcsByteOrder_bigEndian)) != IcsErr_Ok) {
            return fail(error);
        }
    } else {
        if ((error = IcsSetData(ics, spec.data.data(), spec.data.size())) != IcsErr_Ok) {
            return fail(error);
        }
        // gzip is set only for a positive level, and only for data written with the header.
        if (spec.level > 0 &&
            (error = IcsSetCompression(ics, IcsCompr_gzip, spec.level)) != IcsErr_Ok) {
            return fail(error);
        }
    }
    for (const auto &[key, value] : spec.history) {
        if ((error = IcsAddHistory(ics, key.c_str(), value.c_str())) != IcsErr_Ok) {
            return fail(error);
        }
    }
    // IcsClose writes the file. compress runs only when the close succeeded and compressBits is
    // nonzero.
    if ((error = IcsClose(ics)) != IcsErr_Ok || spec.compressBits == 0) {
        return error;
    }
    char ids[ICS_MAXPATHLEN];
    // The file compressed is the .ids name that libics derives from path.
    IcsGetIdsName(ids, path.c_str());
    return CompressFile(ids, spec.compressBits) ? IcsErr_Ok : IcsErr_FWriteIds;
}

// The element count is the product of dims, so empty dims give one element; for example, {4, 3}
// gives 12.
IcsSpec RampSpec(Ics_DataType type, const std::vector<size_t> &dims)
{
    IcsSpec spec;
    spec.type = type;
    spec.dims = dims;
    size_t count = 1;
    for (size_t d : dims) {
        count *= d;
    }
    spec.data = Ramp(type, count);
    return spec;
}

// Binary mode writes the bytes exactly as given.
void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Runs compress through the shell with the path in single quotes. Success needs both exit status 0
// and a .Z file next to the path.
bool CompressFile(const std::string &path, int bits)
{
    // -f: even where the data do not get smaller.
    const std::string command = "compress -f -b " + std::to_string(bits) + " '" + path + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path + ".Z");
}

// Builds a .Z stream by hand: the two magic bytes, the flags byte, then each code packed least
// significant bit first at its own width. For example, codes (65,9) and (66,9) give 18 bits, which
// become 3 bytes with the last one padded with zeros.
std::string LzwStream(unsigned char flags, const std::vector<std::pair<unsigned, int>> &codes)
{
    std::string out = {'\x1f', '\x9d', static_cast<char>(flags)};
    uint64_t bits = 0;
    int count = 0;
    for (const auto &[code, width] : codes) {
        // bits holds at most 7 leftover bits plus one code, so widths up to 57 fit in 64 bits.
        bits |= uint64_t(code) << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8) {
            out.push_back(static_cast<char>(bits & 0xff));
        }
    }
    if (count > 0) {
        out.push_back(static_cast<char>(bits & 0xff));
    }
    return out;
}

}  // namespace icsfixture
