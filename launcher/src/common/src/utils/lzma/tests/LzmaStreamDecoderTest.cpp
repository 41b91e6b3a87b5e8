/*
 * Drives the stream decoder directly with fixtures, hand-made headers and damaged streams, and
 * checks that output, error codes and reserved dictionary do not depend on how the input is cut.
 * Most tests go through decodeSplit, which feeds a stream in a repeating pattern of piece sizes,
 * collects the output and asks finish() only if no feed failed. Tests that look at the state
 * between calls, such as allocation, reset or the output limit, use a decoder of their own. Since
 * feed leaves ec alone on success, those tests clear it where an old code could mislead.
 */
#include "utils/lzma/LzmaStreamDecoder.h"

#include "LzmaFixtures.h"
#include "utils/lzma/LzmaError.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using lzmatest::Fixtures;
using util::LzmaStreamDecoder;
using util::makeLzmaError;

// fed starts true so that an empty stream, for which feed is not called at all, still reaches
// finish().
struct Decoded {
    bool fed = true;
    bool finished = false;
    std::error_code ec;
    std::string output;
};

// Feeds `stream` in pieces whose sizes repeat `pattern` (empty or {0}: one call), then asks finish().
Decoded decodeSplit(const std::string& stream, const std::vector<size_t>& pattern) {
    Decoded d;
    // The piece is a slice of the decoder's dictionary, valid only during the call, so it is
    // copied. `d` is declared before the decoder and so outlives the reference held here.
    LzmaStreamDecoder decoder([&d](std::string_view out) {
        EXPECT_LE(out.size(), 65536u);
        d.output.append(out);
        return true;
    });
    size_t next = 0;
    for (size_t at = 0; at < stream.size() && d.fed;) {
        // Sizes are taken in turn, over and over: for 100 bytes and {13, 40, 3} the steps are 13,
        // 40, 3, 13 and 40, the last of which substr cuts to the 31 bytes left.
        size_t step = pattern.empty() ? 0 : pattern[next++ % pattern.size()];
        // 0 stands for the rest: the full length is at least what remains, and substr clips it.
        if (step == 0) step = stream.size();
        d.fed = decoder.feed(std::string_view(stream).substr(at, step), d.ec);
        at += step;
    }
    // A failed feed has already reset the decoder, so finish() would find no header and replace
    // the real code with 20.
    if (d.fed) d.finished = decoder.finish(d.ec);
    return d;
}

// Feeds `stream` in pieces of `piece` bytes (0: one call), then asks finish().
Decoded decode(const std::string& stream, size_t piece = 0) {
    return decodeSplit(stream, {piece});
}

std::string read(const std::string& path) {
    return testsupport::TempDir::read(path);
}

// A 13-byte .lzma header.
std::string header(uint8_t properties, uint32_t dictionary, uint64_t size) {
    // The number fields are little-endian, lowest byte first: a dictionary of 1 << 16 is written
    // as 00 00 01 00.
    std::string h(1, char(properties));
    for (int i = 0; i < 4; ++i)
        h += char(dictionary >> (8 * i));
    for (int i = 0; i < 8; ++i)
        h += char(size >> (8 * i));
    return h;
}

// The declared dictionary, a stream of known size needs no more than that size (at least 4 KiB).
TEST(LzmaStreamDecoder, DictionaryIsBoundedByTheKnownSize) {
    constexpr uint64_t unknown = ~uint64_t{0};
    // reserved is the dictionary expected after the header, 0 meaning refused. A size of 100 caps
    // the 4 GiB dictionary to 100, which the minimum raises to 4096; 5'000'000'000 exceeds the
    // 32-bit dictionary value, so it caps nothing. A dictionary of 1 << 16 with size 1 << 20 is
    // already the smaller one and stays.
    const struct {
        uint32_t dictionary;
        uint64_t size;
        size_t reserved;
    } cases[] = {
        {0xFFFFFFFF, 100, 4096},        {0xFFFFFFFF, 0, 4096},       {0xFFFFFFFF, 1 << 20, 1 << 20},
        {0xFFFFFFFF, 5'000'000'000, 0},  // still 4 GiB: refused
        {1 << 16, 1 << 20, 1 << 16},    {1 << 23, unknown, 1 << 23}, {100, unknown, 4096},
    };
    for (const auto& c : cases) {
        LzmaStreamDecoder decoder([](std::string_view) { return true; });
        std::error_code ec;
        // The header alone is enough: the dictionary is reserved when its 13th byte arrives,
        // before any compressed data. The property byte 0x5D is 93, within the valid range below
        // 225.
        const bool fed = decoder.feed(header(0x5D, c.dictionary, c.size), ec);
        EXPECT_EQ(fed, c.reserved != 0) << c.dictionary << "/" << c.size << ": " << ec;
        // A refused header leaves the decoder in its initial state, so 0 is also the right answer
        // after a failure.
        EXPECT_EQ(decoder.dictionaryBytes(), c.reserved) << c.dictionary << "/" << c.size;
        if (!fed) {
            EXPECT_EQ(ec, makeLzmaError(util::lzma_errc::dictionary_too_large));
        }
    }

    // Real streams of known size decode the same with a 4 GiB dictionary in their header.
    const auto& f = Fixtures::get();
    // The fixture of unknown size is left out: without an output limit nothing would cap its
    // dictionary, and it would be refused.
    for (const auto& file : {f.knownWithMarker, f.knownNoMarker}) {
        std::string stream = read(file);
        stream.replace(1, 4, "\xFF\xFF\xFF\xFF");
        Decoded d = decode(stream, 4096);
        EXPECT_TRUE(d.fed && d.finished) << file << ": " << d.ec;
        EXPECT_TRUE(d.output == read(f.plain)) << file;
    }
}

TEST(LzmaStreamDecoder, DecodesEveryFixtureInAnyPieceSize) {
    const auto& f = Fixtures::get();
    const std::string plain = read(f.plain);
    for (const auto& file : {f.unknownSize, f.knownWithMarker, f.knownNoMarker}) {
        const std::string stream = read(file);
        // Pieces of 1 and 7 split the header, with the second piece of 7 also carrying the first
        // data byte (7 + 7 = 14); 13 ends a piece exactly at the header.
        for (size_t piece : {0, 1, 7, 13, 4096, 100000}) {
            Decoded d = decode(stream, piece);
            EXPECT_TRUE(d.fed && d.finished) << file << " pieces of " << piece << ": " << d.ec;
            EXPECT_TRUE(d.output == plain) << file << " pieces of " << piece;
        }
    }
    // Fed byte by byte: an empty output still needs the end marker to be read before the stream
    // counts as finished.
    Decoded empty = decode(read(f.emptyUnknown), 1);
    EXPECT_TRUE(empty.finished) << empty.ec;
    EXPECT_TRUE(empty.output.empty());
}

// The last match of a known-size stream without end marker may end past a full output buffer
// with all input taken; feed must hand out the rest before it asks for more.
TEST(LzmaStreamDecoder, OutputNeverDependsOnHowTheInputIsSplit) {
    const auto& f = Fixtures::get();
    // The sizes gather around 65536 and 131072, where a piece is just short, exact or just over;
    // 262145 is four pieces and one byte.
    const size_t sizes[] = {0,     1,      4095,   65535,  65536,  65537,  65538,
                            65600, 131072, 131073, 131100, 131272, 200000, 262145};
    const std::vector<std::vector<size_t>> patterns = {{0},     {1},         {2},    {7},     {13, 0},
                                                       {14, 1}, {13, 40, 3}, {4096}, {65536}, {5, 1, 17, 2}};
    for (size_t size : sizes) {
        // Runs the encoder once per size; all patterns then share the same stream.
        const std::string stream = read(f.sdkZeros(size));
        auto check = [&](const std::vector<size_t>& pattern, const std::string& label) {
            Decoded d = decodeSplit(stream, pattern);
            EXPECT_TRUE(d.fed && d.finished) << size << " zeros, " << label << ": " << d.ec;
            EXPECT_EQ(d.output.size(), size) << size << " zeros, " << label;
            // npos means no non-zero byte was found, which also holds for the empty output of size
            // 0.
            EXPECT_EQ(d.output.find_first_not_of('\0'), std::string::npos) << size << " zeros, " << label;
        };
        // After the fixed patterns, each stream is cut in two just before its end: a 40-byte
        // stream with tail 3 goes in as 37 and 3. The tail stays below the stream's length,
        // because a first size of 0 would mean the whole stream.
        for (size_t i = 0; i < patterns.size(); ++i)
            check(patterns[i], "pattern " + std::to_string(i));
        // The last byte, or the last few, in a piece of its own.
        for (size_t tail = 1; tail <= 6 && tail < stream.size(); ++tail)
            check({stream.size() - tail, tail}, "last " + std::to_string(tail) + " alone");
    }
}

TEST(LzmaStreamDecoder, HeaderArrivesInPieces) {
    const std::string stream = read(Fixtures::get().unknownSize);
    std::string out;
    LzmaStreamDecoder decoder([&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    std::error_code ec;
    // A null pointer is accepted here because the size is 0.
    EXPECT_TRUE(decoder.feed(nullptr, 0, ec));  // an empty piece changes nothing
    EXPECT_TRUE(decoder.feed(std::string_view(stream).substr(0, 1), ec));
    EXPECT_FALSE(decoder.allocated());
    // Asking early does no harm: the header byte already taken is kept, and feeding goes on below
    // as if finish() had not been called.
    EXPECT_FALSE(decoder.finish(ec));  // no complete header
    EXPECT_EQ(ec, makeLzmaError(util::lzma_errc::needs_more_input));
    // A successful feed does not clear ec, so the code from finish() would otherwise linger.
    ec.clear();
    // 1 + 12 bytes complete the 13-byte header, and the tables are allocated at once, with no
    // stream data yet.
    EXPECT_TRUE(decoder.feed(std::string_view(stream).substr(1, 12), ec));
    EXPECT_TRUE(decoder.allocated());
    EXPECT_TRUE(decoder.feed(std::string_view(stream).substr(13), ec));
    EXPECT_TRUE(decoder.finish(ec));
    EXPECT_EQ(out, read(Fixtures::get().plain));
}

TEST(LzmaStreamDecoder, KnownSizeIgnoresTrailingBytes) {
    const auto& f = Fixtures::get();
    for (const auto& file : {f.knownWithMarker, f.knownNoMarker}) {
        // Once the declared size has been produced, what follows is ignored, be it an end marker
        // or foreign bytes; feed still returns true.
        Decoded d = decode(read(file) + "trailing bytes");
        EXPECT_TRUE(d.fed && d.finished) << file << ": " << d.ec;
        EXPECT_EQ(d.output.size(), read(f.plain).size());
    }
}

TEST(LzmaStreamDecoder, DataAfterTheEndMarkerOfAnUnknownSizeStream) {
    Decoded d = decode(read(Fixtures::get().unknownSize) + "x");
    EXPECT_FALSE(d.fed);
    // This code has the value 0, so `if (ec)` would not notice it. Callers have to go by feed's
    // return value.
    EXPECT_EQ(d.ec, makeLzmaError(0));
}

TEST(LzmaStreamDecoder, FailuresGiveTheirCodes) {
    const auto& f = Fixtures::get();
    const std::string unknown = read(f.unknownSize);
    const std::string known = read(f.knownNoMarker);
    std::string badProperties = unknown;
    badProperties[0] = char(0xFF);
    std::string badFirstByte = unknown;
    badFirstByte[13] = 1;  // the range coder's first byte must be 0
    // fed tells where the failure shows: false when feed refuses the data, true when only finish()
    // can tell that something is missing.
    struct Case {
        const char* name;
        std::string stream;
        bool fed;
        std::error_code ec;
    };
    // A stream cut short passes feed, since more input could still follow. The header with known
    // size 0 has nothing left to produce, yet finish() is false because no decoding pass has run;
    // a whole encoded stream of size 0 does succeed in the split test above.
    const Case cases[] = {
        {"bad properties", badProperties, false, makeLzmaError(util::lzma_errc::unsupported_format)},
        {"bad first data byte", badFirstByte, false, makeLzmaError(util::lzma_errc::invalid_data)},
        {"unknown size cut short", unknown.substr(0, unknown.size() / 2), true,
         makeLzmaError(util::lzma_errc::needs_more_input)},
        {"known size cut short", known.substr(0, known.size() / 2), true,
         makeLzmaError(util::lzma_errc::needs_more_input)},
        // No decoding pass ran: a false finish still carries a code.
        {"header only", unknown.substr(0, 13), true, makeLzmaError(util::lzma_errc::needs_more_input)},
        {"header only, known size 0", header(0x5D, 1 << 16, 0), true, makeLzmaError(util::lzma_errc::needs_more_input)},
        {"header cut short", unknown.substr(0, 7), true, makeLzmaError(util::lzma_errc::needs_more_input)},
        {"dictionary over the bound, unknown size", header(0x5D, 0xFFFFFFFF, ~uint64_t{0}), false,
         makeLzmaError(util::lzma_errc::dictionary_too_large)},
    };
    for (const auto& c : cases) {
        Decoded d = decode(c.stream, 4096);
        EXPECT_EQ(d.fed, c.fed) << c.name;
        EXPECT_FALSE(d.finished) << c.name;
        EXPECT_EQ(d.ec, c.ec) << c.name << ": " << d.ec;
    }
}

TEST(LzmaStreamDecoder, RefusingCallbackStopsAndResets) {
    const std::string stream = read(Fixtures::get().unknownSize);
    int calls = 0;
    // Refuses the first piece only: calls becomes 1 and gives false, and from 2 on it gives true,
    // so the second run with the same callback can go through.
    LzmaStreamDecoder decoder([&calls](std::string_view) { return ++calls > 1 ? true : false; });
    std::error_code ec;
    EXPECT_FALSE(decoder.feed(std::string_view(stream), ec));
    EXPECT_EQ(ec, makeLzmaError(util::lzma_errc::invalid_data));
    // The failed feed has reset the decoder and freed its tables.
    EXPECT_FALSE(decoder.allocated());

    // After the reset the same object decodes a whole new stream.
    ec.clear();
    // Starts again from the header; anything left over from the first run would spoil its reading.
    EXPECT_TRUE(decoder.feed(std::string_view(stream), ec)) << ec;
    EXPECT_TRUE(decoder.finish(ec));

    // An empty callback is accepted at construction and acts like one that refuses: decoding fails
    // with code 1 rather than with an exception from calling an empty std::function.
    LzmaStreamDecoder noCallback(nullptr);
    EXPECT_FALSE(noCallback.feed(std::string_view(stream), ec));
    EXPECT_EQ(ec, makeLzmaError(util::lzma_errc::invalid_data));
}

TEST(LzmaError, NamesAndMessages) {
    const auto& category = util::lzmaErrorCategory();
    EXPECT_STREQ(category.name(), "LZMAError");
    // Values without a text of their own, here 0, 6, 10, 24 and -1, fall back to "Unknown Error :
    // " and the number.
    const std::pair<int, const char*> messages[] = {
        {1, "Invalid Data"},
        {2, "Memory allocation"},
        {3, "Checksum invalid"},
        {4, "Unsupported format"},
        {5, "Invalid Parameter"},
        {7, "Output buffer overflow"},
        {8, "Read callback failure"},
        {9, "Write callback failure"},
        {11, "Internal Error"},
        {12, "Data Error"},
        {19, "Decompress stream was not finished"},
        {20, "Decompress stream needs more input data"},
        {21, "Decompress stream likely finished without an end marker"},
        {0, "Unknown Error : 0"},
        {6, "Unknown Error : 6"},
        {10, "Unknown Error : 10"},
        {22, "Dictionary larger than the decoder allows"},
        {23, "Decompressed data longer than expected"},
        {24, "Unknown Error : 24"},
        {-1, "Unknown Error : -1"},
    };
    for (const auto& [value, text] : messages)
        EXPECT_EQ(category.message(value), text) << value;

    std::ostringstream out;
    // The standard stream operator writes the category name, a colon and the value.
    out << makeLzmaError(20);
    EXPECT_EQ(out.str(), "LZMAError:20");
    EXPECT_EQ(util::lzmaStatusError(3), makeLzmaError(20));
    EXPECT_EQ(util::lzmaStatusError(4), makeLzmaError(21));
    EXPECT_EQ(util::lzmaStatusError(2), makeLzmaError(19));
    // A status without a verdict of its own comes back negated, so 1 becomes -1 and cannot be
    // mistaken for error 1.
    EXPECT_EQ(util::lzmaStatusError(1), makeLzmaError(-1));
    // Equal values in different categories are different errors.
    EXPECT_NE(makeLzmaError(1), std::error_code(1, std::generic_category()));
}

// With an output limit, even a stream of unknown size reserves no dictionary beyond it, and
// output past it stops the decoder at once.
TEST(LzmaStreamDecoder, OutputLimitBoundsDictionaryAndOutput) {
    const auto& f = Fixtures::get();
    const std::string plain = read(f.plain);
    std::string stream = read(f.unknownSize);
    // The size is unknown, so only the output limit can bring this dictionary under the decoder's
    // maximum: with the limit at plain.size() it is capped to 298904 bytes.
    stream.replace(1, 4, "\xFF\xFF\xFF\xFF");  // a 4 GiB dictionary
    const struct {
        uint64_t limit;
        bool decodes;
    } cases[] = {{plain.size(), true}, {plain.size() + 1000, true}, {plain.size() - 1, false}, {10, false}};
    for (const auto& c : cases) {
        std::string output;
        // Holds the largest value seen after any feed. A failing feed resets the decoder to 0
        // bytes, so a single look at the end would miss what had been reserved.
        size_t reserved = 0;
        LzmaStreamDecoder decoder([&](std::string_view piece) {
            output.append(piece);
            return true;
        });
        // Has to come before the first byte, because the dictionary is sized as soon as the header
        // is complete.
        decoder.setOutputLimit(c.limit);
        std::error_code ec;
        bool ok = true;
        for (size_t at = 0; at < stream.size() && ok; at += 4096) {
            ok = decoder.feed(std::string_view(stream).substr(at, 4096), ec);
            reserved = std::max(reserved, decoder.dictionaryBytes());
        }
        if (ok) ok = decoder.finish(ec);
        EXPECT_EQ(ok, c.decodes) << c.limit << ": " << ec;
        // The minimum of 4 KiB still applies: a limit of 10 allows a dictionary of 4096 bytes.
        EXPECT_LE(reserved, std::max<uint64_t>(c.limit, 4096)) << c.limit;
        if (c.decodes) {
            EXPECT_TRUE(output == plain) << c.limit;
        } else {
            EXPECT_EQ(ec, makeLzmaError(util::lzma_errc::output_too_large)) << c.limit;
            // Pieces handed out before the refusal are allowed, as long as their total stays
            // within the limit.
            EXPECT_LE(output.size(), c.limit) << "output past the limit was handed out";
        }
    }

    // A header declaring more than the limit is refused before anything is reserved.
    LzmaStreamDecoder decoder([](std::string_view) { return true; });
    decoder.setOutputLimit(100);
    std::error_code ec;
    // One byte over the limit is enough, and the header alone decides it. The 1 MiB dictionary
    // would be acceptable, so the refusal comes from the declared size.
    EXPECT_FALSE(decoder.feed(header(0x5D, 1 << 20, 101), ec));
    EXPECT_EQ(ec, makeLzmaError(util::lzma_errc::output_too_large));
    EXPECT_EQ(decoder.dictionaryBytes(), 0u);
}

}  // namespace
