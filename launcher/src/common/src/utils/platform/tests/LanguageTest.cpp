/*
 * Checks the language query against locales built for the suite, so the result depends little on
 * what the machine has installed. The suite builds them once in a temporary directory; each test
 * then clears the locale variables, points LOCPATH at that directory and starts from a known
 * locale. The tests set variables, ask for the languages and check that the process locale
 * survives the call.
 */
#include "utils/platform/Platform.h"

#include "command.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Locales compiled by localedef into a private LOCPATH, so no system locale is touched.
class PreferredLanguages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>();
        for (const char* name : {"pt_BR", "en_US"}) {
            const std::string out = *dir_ / (std::string(name) + ".UTF-8");
            // localedef exits 1 for mere warnings; what counts is that the locale loads.
            static_cast<void>(testsupport::capture({"localedef", "-i", name, "-f", "UTF-8", out}));
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        // Needed before every test, because env_ has just unset LOCPATH for the new fixture
        // object.
        setenv("LOCPATH", dir_->path().c_str(), 1);
        // Start from a locale other than "C" so that restoring it is visible.
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }

    // Tells whether a locale loads by switching to it and back, so a failed build shows up as a
    // failed precondition and not as a wrong language answer.
    static bool compiled(const std::string& locale) {
        const char* before = std::setlocale(LC_CTYPE, nullptr);
        const std::string saved = before ? before : "C";
        const bool ok = std::setlocale(LC_CTYPE, locale.c_str()) != nullptr;
        std::setlocale(LC_CTYPE, saved.c_str());
        return ok;
    }

    static std::unique_ptr<testsupport::TempDir> dir_;
    // Unset for each test (before SetUp), restored after TearDown.
    testsupport::ScopedEnv env_{"LOCPATH", "LC_ALL", "LC_CTYPE", "LANG"};
};

std::unique_ptr<testsupport::TempDir> PreferredLanguages::dir_;

}  // namespace

TEST_F(PreferredLanguages, FromEnvironmentVariables) {
    ASSERT_TRUE(compiled("pt_BR.UTF-8")) << "localedef did not produce pt_BR.UTF-8 in " << dir_->path();
    ASSERT_TRUE(compiled("en_US.UTF-8")) << "localedef did not produce en_US.UTF-8 in " << dir_->path();

    using Languages = std::vector<std::string>;
    struct Case {
        const char* variable;
        const char* value;
        Languages expected;
    };
    const Case cases[] = {
        {"LC_ALL", "pt_BR.UTF-8", {"pt-BR"}},
        {"LC_ALL", "en_US.UTF-8", {"en-US"}},
        {"LANG", "en_US.UTF-8", {"en-US"}},
        {"LC_CTYPE", "pt_BR.UTF-8", {"pt-BR"}},
        {"LC_ALL", "C", {"C"}},
        // glibc names the POSIX locale "C".
        {"LC_ALL", "POSIX", {"C"}},
        {"LC_ALL", "C.UTF-8", {"C"}},
        {"LC_ALL", "xx_YY.UTF-8", {}},
        {"LANG", "de_AT.UTF-8", {}},
    };
    // Each variable is removed after its case; a leftover LC_ALL would override the LANG and
    // LC_CTYPE cases. The locale check also runs for names that cannot be set, which covers the
    // early return with an empty list.
    for (const auto& c : cases) {
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(platform::getPreferredLanguages(), c.expected) << c.variable << "=" << c.value;
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8")
            << "locale not restored after " << c.variable << "=" << c.value;
        unsetenv(c.variable);
    }
}

TEST_F(PreferredLanguages, LcAllWinsOverLang) {
    ASSERT_TRUE(compiled("pt_BR.UTF-8"));
    setenv("LANG", "en_US.UTF-8", 1);
    // The two variables name different languages, so an answer taken from LANG could not pass as
    // "pt-BR".
    setenv("LC_ALL", "pt_BR.UTF-8", 1);
    EXPECT_EQ(platform::getPreferredLanguages(), std::vector<std::string>{"pt-BR"});
}
