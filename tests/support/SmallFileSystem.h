#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// A small file system (tmpfs) mounted over a folder for the life of the object, so writes into the
// folder meet a full disk the way they would on a full device. Mounting needs the privilege to mount
// (root, as in the CI container); without it mounted() is false and the test skips.
class SmallFileSystem final {
public:
    SmallFileSystem(const std::filesystem::path& folder, uint64_t bytes) : m_folder(folder) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }

    uint64_t freeBytes() const {
        struct statvfs s {};
        if (::statvfs(m_folder.c_str(), &s) != 0) return 0;
        return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
    }

    // Takes all but `bytes` of the free space with a file of its own.
    bool leaveFree(uint64_t bytes) {
        const uint64_t free = freeBytes();
        if (free < bytes) return false;
        std::ofstream filler(m_folder / "filler", std::ios::binary | std::ios::app);
        const std::string block(4096, '\0');
        for (uint64_t taken = 0; taken + bytes < free; taken += block.size())
            if (!filler.write(block.data(), static_cast<std::streamsize>(block.size()))) break;
        filler.close();
        return true;
    }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};
