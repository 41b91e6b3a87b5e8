// The build-information records as the reflection library reads and writes them.
#include "cardellservices/BrokardResponseObject.h"

#include "FieldNames.h"

#include "utils/reflection/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using io::cardellservices::BrokardResponseObject;
using io::cardellservices::BrokardResponseResult;
using reflection::json::ErrorCollection;
using reflection::json::ErrorContext;

// Reads text into a new record; the errors recorded.
ErrorCollection read(const std::string& text, BrokardResponseObject& object) {
    // Problems are collected in the context rather than thrown, and the object may be partly
    // filled when there are some: an unknown key is recorded while the build name beside it is
    // still read.
    ErrorContext context([] { return std::string("brokard"); });
    reflection::json::readText(object, text, context);
    return context.errors();
}

// Compares the whole message and ignores the path it was recorded at.
bool hasMessage(const ErrorCollection& errors, const std::string& message) {
    for (const auto& [path, text] : errors)
        if (text == message) return true;
    return false;
}

TEST(BrokardRecords, Defaults) {
    const BrokardResponseObject object;
    EXPECT_EQ(object.result.buildName, "");
    EXPECT_FALSE(object.result.downloadUrl.has_value());
    EXPECT_FALSE(object.result.sas.has_value());
    EXPECT_FALSE(object.continuationToken.has_value());
    // These names are also the JSON keys, so renaming a field changes what is read from the
    // service and written to text.
    EXPECT_EQ(cardelltest::fieldNames<BrokardResponseResult>(),
              (std::vector<std::string>{"buildName", "downloadUrl", "sas"}));
    EXPECT_EQ(cardelltest::fieldNames<BrokardResponseObject>(),
              (std::vector<std::string>{"result", "continuationToken"}));
    EXPECT_EQ(cardelltest::typeName<BrokardResponseObject>(), "BrokardResponseObject");
    EXPECT_EQ(cardelltest::typeName<BrokardResponseResult>(), "BrokardResponseResult");
}

// The record holds the values as sent: "x/y" and "?s" come through unchanged. Joining the build
// name to the address and stripping the '?' are not done at this level.
TEST(BrokardRecords, Reading) {
    struct Case {
        const char* text;
        // Null skips the field checks for that row, so only the error is checked.
        const char* buildName;
        std::optional<std::string> downloadUrl, sas, continuationToken;
        const char* error;  // a message that must be recorded; null: no error at all
    };
    // Keys match regardless of case, so "RESULT" is read, and "buildName" with "BUILDNAME" counts
    // as one field given twice. A null leaves an optional empty, while "" gives a present, empty
    // string. The continuation token belongs beside "result"; inside it, it is an unknown key. An
    // empty object is no error and leaves the defaults.
    const Case cases[] = {
        {R"({"result":{"buildName":"b","downloadUrl":"x/y","sas":"?s"}})", "b", "x/y", "?s", {}, nullptr},
        {R"({"result":{"buildName":"b"},"continuationToken":"c"})", "b", {}, {}, "c", nullptr},
        {R"({"result":{"buildName":"b","continuationToken":"c"}})", "b", {}, {}, {}, "Unknown key"},
        {R"({"RESULT":{"BuildName":"b"}})", "b", {}, {}, {}, nullptr},
        {R"({"result":{"buildName":"a","BUILDNAME":"b"}})", nullptr, {}, {}, {}, "Field has multiple values"},
        {R"({"result":{"sas":null}})", "", {}, {}, {}, nullptr},
        {R"({"result":{"sas":""}})", "", {}, "", {}, nullptr},
        {R"({})", "", {}, {}, {}, nullptr},
        {R"({"result":{"buildName":5}})", nullptr, {}, {}, {}, "Expected string value"},
        {R"({"result":[]})", nullptr, {}, {}, {}, "Expected object"},
        {R"([])", nullptr, {}, {}, {}, "Expected object"},
    };
    for (const Case& c : cases) {
        BrokardResponseObject object;
        const ErrorCollection errors = read(c.text, object);
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.empty()) << c.text;
        } else {
            // Other errors may be recorded too; the row only demands that this one is among them.
            EXPECT_TRUE(hasMessage(errors, c.error)) << c.text;
        }
        if (c.buildName == nullptr) continue;
        EXPECT_EQ(object.result.buildName, c.buildName) << c.text;
        EXPECT_EQ(object.result.downloadUrl, c.downloadUrl) << c.text;
        EXPECT_EQ(object.result.sas, c.sas) << c.text;
        EXPECT_EQ(object.continuationToken, c.continuationToken) << c.text;
    }
}

// Unset optionals are left out rather than written as null. Keys come out in alphabetical order,
// not in field order, which is why "continuationToken" stands before "result" although it is
// declared second.
TEST(BrokardRecords, WritingLeavesEmptyOptionalsOut) {
    BrokardResponseObject object;
    object.result.buildName = "b";
    EXPECT_EQ(reflection::json::writeText(object, ""), R"({"result":{"buildName":"b"}})");
    object.result.sas = "s";
    object.continuationToken = "c";
    EXPECT_EQ(reflection::json::writeText(object, ""),
              R"({"continuationToken":"c","result":{"buildName":"b","sas":"s"}})");
}

}  // namespace
