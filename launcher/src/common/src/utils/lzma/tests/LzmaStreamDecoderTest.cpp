#include "utils/lzma/LzmaStreamDecoder.h"

#include "LzmaFixtures.h"
#include "utils/lzma/LzmaError.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using lzmatest::Fixtures;
using util::LzmaStreamDecoder;
using util::makeLzmaError;

struct Decoded {
    bool fed = true;
    bool finished = false;
    std::error_code ec;
    std::string output;
};

// Feeds `stream` in pieces of `piece` bytes (0: one call), then asks finish().
Decoded decode(const std::string& stream, size_t piece = 0) {
    Decoded d;
    LzmaStreamDecoder decoder([&d](std::string_view out) {
        EXPECT_LE(out.size(), 65536u);
        d.output.append(out);
        return true;
    });
    const size_t step = piece ? piece : std::max<size_t>(stream.size(), 1);
    for (size_t at = 0; at < stream.size() && d.fed; at += step)
        d.fed = decoder.feed(std::string_view(stream).substr(at, step), d.ec);
    if (d.fed)
        d.finished = decoder.finish(d.ec);
    return d;
}

std::string read(const std::string& path) { return testsupport::TempDir::read(path); }

TEST(LzmaStreamDecoder, DecodesEveryFixtureInAnyPieceSize) {
    const auto& f = Fixtures::get();
    const std::string plain = read(f.plain);
    for (const auto& file : {f.unknownSize, f.knownWithMarker, f.knownNoMarker}) {
        const std::string stream = read(file);
        for (size_t piece : {0, 1, 7, 13, 4096, 100000}) {
            Decoded d = decode(stream, piece);
            EXPECT_TRUE(d.fed && d.finished) << file << " pieces of " << piece << ": " << d.ec;
            EXPECT_TRUE(d.output == plain) << file << " pieces of " << piece;
        }
    }
    Decoded empty = decode(read(f.emptyUnknown), 1);
    EXPECT_TRUE(empty.finished) << empty.ec;
    EXPECT_TRUE(empty.output.empty());
}

TEST(LzmaStreamDecoder, HeaderArrivesInPieces) {
    const std::string stream = read(Fixtures::get().unknownSize);
    std::string out;
    LzmaStreamDecoder decoder([&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    std::error_code ec;
    EXPECT_TRUE(decoder.feed(nullptr, 0, ec)); // an empty piece changes nothing
    EXPECT_TRUE(decoder.feed(std::string_view(stream).substr(0, 1), ec));
    EXPECT_FALSE(decoder.allocated());
    EXPECT_FALSE(decoder.finish(ec)); // no complete header: ec untouched
    EXPECT_FALSE(ec);
    EXPECT_TRUE(decoder.feed(std::string_view(stream).substr(1, 12), ec));
    EXPECT_TRUE(decoder.allocated());
    EXPECT_TRUE(decoder.feed(std::string_view(stream).substr(13), ec));
    EXPECT_TRUE(decoder.finish(ec));
    EXPECT_EQ(out, read(Fixtures::get().plain));
}

TEST(LzmaStreamDecoder, KnownSizeIgnoresTrailingBytes) {
    const auto& f = Fixtures::get();
    for (const auto& file : {f.knownWithMarker, f.knownNoMarker}) {
        Decoded d = decode(read(file) + "trailing bytes");
        EXPECT_TRUE(d.fed && d.finished) << file << ": " << d.ec;
        EXPECT_EQ(d.output.size(), read(f.plain).size());
    }
}

TEST(LzmaStreamDecoder, DataAfterTheEndMarkerOfAnUnknownSizeStream) {
    Decoded d = decode(read(Fixtures::get().unknownSize) + "x");
    EXPECT_FALSE(d.fed);
    EXPECT_EQ(d.ec, makeLzmaError(0));
}

TEST(LzmaStreamDecoder, FailuresGiveTheirCodes) {
    const auto& f = Fixtures::get();
    const std::string unknown = read(f.unknownSize);
    const std::string known = read(f.knownNoMarker);
    std::string badProperties = unknown;
    badProperties[0] = char(0xFF);
    std::string badFirstByte = unknown;
    badFirstByte[13] = 1; // the range coder's first byte must be 0
    struct Case {
        const char* name;
        std::string stream;
        bool fed;
        std::error_code ec;
    };
    const Case cases[] = {
        {"bad properties", badProperties, false, makeLzmaError(util::lzma_errc::unsupported_format)},
        {"bad first data byte", badFirstByte, false, makeLzmaError(util::lzma_errc::invalid_data)},
        {"unknown size cut short", unknown.substr(0, unknown.size() / 2), true,
         makeLzmaError(util::lzma_errc::needs_more_input)},
        {"known size cut short", known.substr(0, known.size() / 2), true, {}},
        // No decoding pass ran: the status is still "not specified", a zero code.
        {"header only", unknown.substr(0, 13), true, makeLzmaError(0)},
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
    LzmaStreamDecoder decoder([&calls](std::string_view) { return ++calls > 1 ? true : false; });
    std::error_code ec;
    EXPECT_FALSE(decoder.feed(std::string_view(stream), ec));
    EXPECT_EQ(ec, makeLzmaError(util::lzma_errc::invalid_data));
    EXPECT_FALSE(decoder.allocated());

    // After the reset the same object decodes a whole new stream.
    ec.clear();
    EXPECT_TRUE(decoder.feed(std::string_view(stream), ec)) << ec;
    EXPECT_TRUE(decoder.finish(ec));

    LzmaStreamDecoder noCallback(nullptr);
    EXPECT_FALSE(noCallback.feed(std::string_view(stream), ec));
    EXPECT_EQ(ec, makeLzmaError(util::lzma_errc::invalid_data));
}

TEST(LzmaError, NamesAndMessages) {
    const auto& category = util::lzmaErrorCategory();
    EXPECT_STREQ(category.name(), "LZMAError");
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
        {22, "Unknown Error : 22"},
        {-1, "Unknown Error : -1"},
    };
    for (const auto& [value, text] : messages)
        EXPECT_EQ(category.message(value), text) << value;

    std::ostringstream out;
    out << makeLzmaError(20);
    EXPECT_EQ(out.str(), "LZMAError:20");
    EXPECT_EQ(util::lzmaStatusError(3), makeLzmaError(20));
    EXPECT_EQ(util::lzmaStatusError(4), makeLzmaError(21));
    EXPECT_EQ(util::lzmaStatusError(2), makeLzmaError(19));
    EXPECT_EQ(util::lzmaStatusError(1), makeLzmaError(-1));
    EXPECT_NE(makeLzmaError(1), std::error_code(1, std::generic_category()));
}

} // namespace
