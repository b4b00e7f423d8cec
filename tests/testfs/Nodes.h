// Nodes: the inode numbers this mount hands to the kernel, each a name in a parent folder, until
// the kernel forgets them. Numbers are given in lookup order, so a second mount of the same tree
// numbers its files differently, as NFS, vfat and other FUSE mounts do.
#pragma once

#include <fuse_lowlevel.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class Nodes
{
  public:
    // The path relative to SOURCE ("" for its root); none once the node is gone or unlinked.
    std::optional<std::string> path(fuse_ino_t ino) const;
    std::optional<std::string> childPath(fuse_ino_t parent, const std::string &name) const;

    // The number of NAME in PARENT, one lookup more.
    fuse_ino_t remember(fuse_ino_t parent, const std::string &name);
    void forget(fuse_ino_t ino, std::uint64_t lookups);
    void removed(fuse_ino_t parent, const std::string &name);
    void moved(fuse_ino_t parent, const std::string &name, fuse_ino_t newParent,
               const std::string &newName);

    struct Entry
    {
        fuse_ino_t parent;
        std::string name;
        fuse_ino_t ino;
    };
    // The entries the kernel may hold whose path passes the test.
    std::vector<Entry> entriesWhere(const std::function<bool(const std::string &)> &test) const;

  private:
    struct Node
    {
        fuse_ino_t parent;
        std::string name;
        std::uint64_t lookups;
        bool linked;
    };
    std::optional<std::string> pathLocked(fuse_ino_t ino) const;

    mutable std::mutex m_mutex;
    std::unordered_map<fuse_ino_t, Node> m_nodes;
    std::map<std::pair<fuse_ino_t, std::string>, fuse_ino_t> m_byName;
    fuse_ino_t m_next = FUSE_ROOT_ID + 1;
};
