// The scenes and segues the application asks its main storyboards for are the ones the process
// registers when it launches: a screen that looks a scene up by name finds it, and a segue it performs
// leads where the screen expects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ApplicationProcess.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"
#include "support/ProcessState.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Storyboard;

constexpr const char* kPhone = "Main_iPhone";
constexpr const char* kPad = "Main_iPad";

// Every scene a screen instantiates by identifier, with who asks for it.
struct SceneUse {
    const char* identifier;
    const char* askedBy;
    std::vector<const char*> storyboards = {kPhone, kPad};
};
const std::vector<SceneUse> kScenes = {
    {"rootTabBarController", "the window's root (initial scene)"},
    {"CustomPageViewController", "the Home tab"},
    {"ComicShelfViewController", "the favourites tab"},
    {"MyComicHistoryViewController", "the history tab"},
    {"MyComicDownloadedViewController", "the downloads tab"},
    {"RecommendCatsVC", "the Topics tab"},
    {"More", "the More tab"},
    {"comicDetailVC", "shelf, history, downloads, Topics, search, related list, detail page"},
    {"comicReader", "the downloads screen"},
    {"bookmark", "the detail page's bookmark button"},
    {"relatedmanga", "the detail page's related button"},
    {"searchvc", "Home, Topics, history, downloads, shelf"},
    {"settings", "the reader's settings button"},
    {"storageVC", "the storage opener"},
    {"BackupAndRestoreViewController", "the More menu's backup row"},
    {"sourceVC", "Home and search on phones (the website list)", {kPhone}},
    {"sourceVC2", "Home and search on tablets (the website list)", {kPad}},
};

// Every segue a screen performs, from the scene it is performed on, and where it must lead.
struct SegueUse {
    const char* source;
    const char* identifier;
    const char* destination;
    std::vector<const char*> storyboards = {kPhone, kPad};
};
const std::vector<SegueUse> kSegues = {
    {"comicDetailVC", "comicReader", "comicReader"},
    {"comicDetailVC", "comicReaderNoAnimation", "comicReader"},
    {"comicDetailVC", "bookMark", "bookmark"},
    {"comicDetailVC", "relatedmanga", "relatedmanga"},
    {"More", "settingsTabViewController", "settings"},
    {"More", "comicstorage", "storageVC"},
    {"More", "aboutViewController", "aboutVC"},
    {"More", "sourcecontrol", "sourceListFromMore"},
    {"storageVC", "storagebycomic", "storageByComicVC"},
};

class SceneRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProcessState::reset();
        Storyboard::clearRegistry();
        ApplicationProcess::registerScenes();
    }
    void TearDown() override {
        Storyboard::clearRegistry();
        ProcessState::reset();
    }
};

TEST_F(SceneRegistrationTest, EverySceneAScreenAsksForIsRegistered) {
    for (const auto& use : kScenes) {
        for (const char* name : use.storyboards) {
            SCOPED_TRACE(std::string(name) + " / " + use.identifier + " (" + use.askedBy + ")");
            auto board = Storyboard::named(name);
            ASSERT_NE(board, nullptr);
            EXPECT_TRUE(board->hasScene(use.identifier));
        }
    }
}

TEST_F(SceneRegistrationTest, EverySegueAScreenPerformsLeadsToARegisteredScene) {
    for (const auto& use : kSegues) {
        for (const char* name : use.storyboards) {
            SCOPED_TRACE(std::string(name) + " / " + use.source + " -> " + use.identifier);
            auto board = Storyboard::named(name);
            ASSERT_NE(board, nullptr);
            EXPECT_TRUE(board->hasScene(use.source));
            EXPECT_EQ(board->segueDestination(use.source, use.identifier), use.destination);
            EXPECT_TRUE(board->hasScene(use.destination));
        }
    }
    // The website list behind More's segue is the device's own list.
    EXPECT_NE(Storyboard::named(kPhone)->instantiateViewController("sourceListFromMore"), nullptr);
    EXPECT_NE(Storyboard::named(kPad)->instantiateViewController("sourceListFromMore"), nullptr);
}

// Hand-off tests meet the application's own screens: every test program that links the application
// reserves the scenes it registers, and the registry then refuses a stand-in under any of their
// identifiers, also once it has been cleared, while the application's own registration still works.
TEST_F(SceneRegistrationTest, NoTestRegistersAStandInForAnApplicationScene) {
    auto standIn = [] { return std::make_shared<platform::ui::ViewController>(); };
    for (const auto& use : kScenes)
        for (const char* name : use.storyboards) {
            SCOPED_TRACE(std::string(name) + " / " + use.identifier);
            EXPECT_THROW(Storyboard::registerScene(name, use.identifier, standIn), std::logic_error);
        }
    Storyboard::clearRegistry();
    EXPECT_THROW(Storyboard::registerScene(kPhone, "comicDetailVC", standIn), std::logic_error);
    EXPECT_THROW(Storyboard::registerScene(kPad, "comicReader", standIn), std::logic_error);
    EXPECT_FALSE(Storyboard::named(kPhone)) << "a refused registration leaves nothing behind";
    EXPECT_NO_THROW(ApplicationProcess::registerScenes());
    EXPECT_TRUE(Storyboard::named(kPhone)->hasScene("comicDetailVC"));
    // Scenes of a test's own stay free, and so does the phone's website list name on the pad.
    EXPECT_NO_THROW(Storyboard::registerScene(kPhone, "aTestsOwnScene", standIn));
    EXPECT_NO_THROW(Storyboard::registerScene(kPad, "sourceVC", standIn));
}

// A new scene or segue name in the application's code joins the tables above: every identifier the
// code names as a scene or segue constant is in them.
TEST_F(SceneRegistrationTest, TheTablesNameEveryIdentifierTheCodeDeclares) {
    const char* source = std::getenv("INKSHELF_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "INKSHELF_SOURCE_DIR names the source tree";
    std::set<std::string> known;
    for (const auto& use : kScenes)
        known.insert(use.identifier);
    for (const auto& use : kSegues) {
        known.insert(use.identifier);
        known.insert(use.destination);
        known.insert(use.source);
    }
    known.insert("aboutVC");
    known.insert("storageByComicVC");
    known.insert("sourceListFromMore");

    const std::regex declared(R"re(constexpr const char\*\s+(k\w*(?:Scene|Segue)\w*)\s*=\s*"([^"]+)")re");
    const std::regex listed(R"re(k\w*Scenes\[\w*\]\s*=\s*\{([^}]*)\})re");
    const std::regex literal(R"re("([^"]+)")re");
    std::map<std::string, std::string> missing; // identifier -> where
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(source) / "Classes")) {
        const auto ext = entry.path().extension();
        if (ext != ".h" && ext != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string content = text.str();
        for (std::sregex_iterator it(content.begin(), content.end(), declared), end; it != end; ++it)
            if (!known.count((*it)[2]))
                missing[(*it)[2]] = entry.path().filename().string() + " " + (*it)[1].str();
        for (std::sregex_iterator it(content.begin(), content.end(), listed), end; it != end; ++it) {
            const std::string items = (*it)[1];
            for (std::sregex_iterator l(items.begin(), items.end(), literal), e; l != e; ++l)
                if (!known.count((*l)[1].str())) missing[(*l)[1].str()] = entry.path().filename().string();
        }
    }
    for (const auto& [identifier, where] : missing)
        ADD_FAILURE() << "\"" << identifier << "\" (" << where << ") is in neither table";
}

} // namespace
