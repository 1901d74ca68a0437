#include "platform/services/CloudDocumentStore.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <system_error>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ServiceSettings.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* kNoSuchDocument = "no such document";
constexpr const char* kUnavailable = "the cloud store is not available";
constexpr const char* kBadName = "not a plain document name";

void post(std::function<void()> fn) {
    RunLoop::main().post(std::move(fn));
}

bool isWritableFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

} // namespace

CloudDocumentStore& CloudDocumentStore::shared() {
    static CloudDocumentStore instance;
    return instance;
}

bool CloudDocumentStore::isValidDocumentName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    // Hidden names are the store's own (versions, temporary files).
    if (name.front() == '.') return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<fs::path> CloudDocumentStore::root() const {
    {
        std::lock_guard lock(m_mutex);
        if (m_testRoot) return m_rootOverride;
    }
    auto setting = ServiceSettings::value(kFolderSetting);
    if (!setting) return std::nullopt;
    fs::path path(*setting);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

void CloudDocumentStore::setRootForTesting(std::optional<fs::path> root) {
    std::lock_guard lock(m_mutex);
    m_testRoot = true;
    m_rootOverride = std::move(root);
}

void CloudDocumentStore::setAvailable(bool available) {
    std::lock_guard lock(m_mutex);
    m_available = available;
}

std::optional<fs::path> CloudDocumentStore::documentsFolder() const {
    auto base = root();
    if (!base) return std::nullopt;
    return *base / kDocumentsFolder;
}

std::optional<fs::path> CloudDocumentStore::versionsFolder(const std::string& name) const {
    auto base = root();
    if (!base) return std::nullopt;
    return *base / kVersionsFolder / name;
}

bool CloudDocumentStore::isAvailable() const {
    {
        std::lock_guard lock(m_mutex);
        if (!m_available) return false;
    }
    auto base = root();
    if (!base || !isWritableFolder(*base)) return false;
    fs::path docs = *base / kDocumentsFolder;
    std::error_code ec;
    if (!fs::exists(docs, ec) && !createDirectory(docs)) return false;
    return isWritableFolder(docs);
}

void CloudDocumentStore::record(std::string request) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(std::move(request));
}

std::vector<std::string> CloudDocumentStore::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void CloudDocumentStore::saveAndClose(const std::string& name, std::string bytes, SaveCompletion completion) {
    record("save " + name);
    auto finish = [&completion](std::optional<std::string> error) {
        if (completion)
            post([completion = std::move(completion), error = std::move(error)] { completion(error); });
    };
    if (!isValidDocumentName(name)) return finish(kBadName);
    if (!isAvailable()) return finish(kUnavailable);
    {
        std::lock_guard lock(m_mutex);
        if (m_saveFailure) return finish(*m_saveFailure);
    }
    IoResult written = writeFileAtomically(*documentsFolder() / name, bytes);
    if (!written) {
        log("cloud save of %s failed: %s", name.c_str(), written.error.c_str());
        return finish(written.error);
    }
    notifyMonitors(name);
    finish(std::nullopt);
}

void CloudDocumentStore::retrieve(const std::string& name, RetrieveCompletion completion) {
    record("retrieve " + name);
    if (!isAvailable() || !completion) return;
    auto finish = [&completion](std::optional<std::string> bytes, std::optional<std::string> error) {
        post([completion = std::move(completion), bytes = std::move(bytes), error = std::move(error)] {
            completion(bytes, error);
        });
    };
    if (!isValidDocumentName(name)) return finish(std::nullopt, kBadName);
    fs::path path = *documentsFolder() / name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return finish(std::nullopt, kNoSuchDocument);
    if (fileSize(path) > kMaxDocumentBytes) return finish(std::nullopt, "the document is too large");
    auto bytes = readFile(path);
    if (!bytes) return finish(std::nullopt, "the document cannot be read");
    finish(std::move(bytes), std::nullopt);
}

unsigned CloudDocumentStore::stateOf(const std::string& name, bool& exists) const {
    exists = false;
    auto docs = documentsFolder();
    std::error_code ec;
    if (!docs || !isValidDocumentName(name) || !fs::is_regular_file(*docs / name, ec)) return 0;
    exists = true;
    unsigned state = CloudDocumentState::Normal;
    if (conflictVersionCount(name) > 0) state |= CloudDocumentState::InConflict;
    std::lock_guard lock(m_mutex);
    if (auto it = m_extraBits.find(name); it != m_extraBits.end()) state |= it->second;
    return state;
}

void CloudDocumentStore::documentState(const std::string& name, StateCompletion completion) {
    record("state " + name);
    if (!completion) return;
    bool exists = false;
    unsigned state = isAvailable() ? stateOf(name, exists) : 0;
    std::optional<std::string> error;
    if (!exists) error = kNoSuchDocument;
    post([completion = std::move(completion), state, error] { completion(state, error); });
}

std::shared_ptr<CloudDocumentMonitor>
CloudDocumentStore::monitorState(const std::string& name, std::function<void(const Notification&)> handler) {
    record("monitor " + name);
    bool exists = false;
    if (isAvailable()) stateOf(name, exists);
    if (!exists) return nullptr;
    auto monitor = std::make_shared<CloudDocumentMonitor>(name, std::move(handler));
    std::lock_guard lock(m_mutex);
    auto& list = m_monitors[name];
    std::erase_if(list, [](const auto& weak) { return weak.expired(); });
    list.push_back(monitor);
    return monitor;
}

void CloudDocumentStore::notifyMonitors(const std::string& name) {
    std::vector<std::weak_ptr<CloudDocumentMonitor>> targets;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_monitors.find(name); it != m_monitors.end()) targets = it->second;
    }
    for (auto& weak : targets) {
        post([weak, name] {
            // A monitor dropped before its turn hears nothing.
            if (auto monitor = weak.lock(); monitor && monitor->m_handler)
                monitor->m_handler(Notification{kStateChangedNotification, {{"name", Value(name)}}, std::nullopt});
        });
    }
}

void CloudDocumentStore::resolveConflict(const std::string& name) {
    record("resolve " + name);
    bool exists = false;
    stateOf(name, exists);
    if (!exists) return;
    // The current version stays the document; every other one is kept beside it under a name of its
    // own, so resolving never loses what another device wrote.
    std::error_code ec;
    auto folder = *versionsFolder(name);
    auto docs = *documentsFolder();
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::vector<fs::path> versions;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().front() != '.') versions.push_back(it->path());
    std::sort(versions.begin(), versions.end());
    size_t n = 0;
    bool kept = true;
    for (const auto& version : versions) {
        fs::path target;
        std::error_code exists;
        do {
            target = docs / (name + ".conflict-" + stamp + "-" + std::to_string(++n));
        } while (fs::exists(target, exists));
        std::error_code moved;
        fs::rename(version, target, moved);
        if (moved) {
            kept = false;
            log("cloud conflict version %s of %s not kept: %s", version.filename().c_str(), name.c_str(),
                moved.message().c_str());
        }
    }
    // Only an emptied folder goes: a version that could not be moved keeps the conflict.
    if (kept) fs::remove_all(folder, ec);
    notifyMonitors(name);
}

std::vector<fs::path> CloudDocumentStore::listFiles() const {
    std::vector<fs::path> files;
    auto docs = documentsFolder();
    std::error_code ec;
    if (!docs || !fs::is_directory(*docs, ec)) return files;
    for (fs::directory_iterator it(*docs, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code typeError;
        if (!isValidDocumentName(name) || !it->is_regular_file(typeError)) continue;
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

uint64_t CloudDocumentStore::fileSize(const fs::path& path) {
    return platform::fileSize(path);
}

IoResult CloudDocumentStore::deleteDocument(const std::string& name) {
    record("delete " + name);
    if (!isValidDocumentName(name)) return IoResult::failure(kBadName);
    auto docs = documentsFolder();
    if (!docs) return IoResult::failure(kUnavailable);
    std::error_code ec;
    fs::remove(*docs / name, ec);
    if (ec) return IoResult::failure(ec.message());
    fs::remove_all(*versionsFolder(name), ec);
    notifyMonitors(name);
    return {};
}

void CloudDocumentStore::injectConflict(const std::string& name, std::string_view otherBytes) {
    auto folder = versionsFolder(name);
    if (!folder || !isValidDocumentName(name)) return;
    std::error_code ec;
    fs::create_directories(*folder, ec);
    size_t next = conflictVersionCount(name) + 1;
    writeFileAtomically(*folder / std::to_string(next), otherBytes);
    notifyMonitors(name);
}

size_t CloudDocumentStore::conflictVersionCount(const std::string& name) const {
    auto folder = versionsFolder(name);
    std::error_code ec;
    if (!folder || !isValidDocumentName(name) || !fs::is_directory(*folder, ec)) return 0;
    size_t count = 0;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().front() != '.') ++count;
    return count;
}

void CloudDocumentStore::setExtraStateBits(const std::string& name, unsigned bits) {
    {
        std::lock_guard lock(m_mutex);
        m_extraBits[name] = bits;
    }
    notifyMonitors(name);
}

void CloudDocumentStore::setSaveFailure(std::optional<std::string> error) {
    std::lock_guard lock(m_mutex);
    m_saveFailure = std::move(error);
}

void CloudDocumentStore::notifyChanged(const std::string& name) {
    notifyMonitors(name);
}

void CloudDocumentStore::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_rootOverride.reset();
    m_testRoot = false;
    m_available = true;
    m_saveFailure.reset();
    m_extraBits.clear();
    m_monitors.clear();
    m_requests.clear();
}

} // namespace platform
