// Nodes: inode numbers to paths, kept as parent and name so that a rename moves a whole subtree.
#include "Nodes.h"

#include <algorithm>

// The caller must hold m_mutex. Climbs from INO to the root, so the names come out backwards and
// are joined in reverse: 5 is "c" in 3, 3 is "b" in the root, giving "b/c". One unlinked or
// forgotten ancestor leaves the whole path without an answer.
std::optional<std::string> Nodes::pathLocked(fuse_ino_t ino) const
{
    std::vector<const std::string *> names;
    while (ino != FUSE_ROOT_ID) {
        const auto node = m_nodes.find(ino);
        if (node == m_nodes.end() || !node->second.linked)
            return std::nullopt;
        names.push_back(&node->second.name);
        ino = node->second.parent;
    }
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty())
            path += '/';
        path += **name;
    }
    return path;
}

std::optional<std::string> Nodes::path(fuse_ino_t ino) const
{
    std::lock_guard lock(m_mutex);
    return pathLocked(ino);
}

std::optional<std::string> Nodes::childPath(fuse_ino_t parent, const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    auto path = pathLocked(parent);
    // A child of the root gets its bare name, since paths have no leading slash.
    if (path)
        *path = path->empty() ? name : *path + '/' + name;
    return path;
}

fuse_ino_t Nodes::remember(fuse_ino_t parent, const std::string &name)
{
    std::lock_guard lock(m_mutex);
    const auto key = std::make_pair(parent, name);
    // Numbers belong to names, so two hard links to one file get two numbers.
    if (const auto known = m_byName.find(key); known != m_byName.end()) {
        ++m_nodes[known->second].lookups;
        return known->second;
    }
    const fuse_ino_t ino = m_next++;
    m_nodes.emplace(ino, Node{parent, name, 1, true});
    m_byName.emplace(key, ino);
    return ino;
}

void Nodes::forget(fuse_ino_t ino, std::uint64_t lookups)
{
    std::lock_guard lock(m_mutex);
    const auto node = m_nodes.find(ino);
    if (node == m_nodes.end())
        return;
    // The count is unsigned; taking off more than it holds would wrap round and keep the node for
    // good.
    node->second.lookups -= std::min(lookups, node->second.lookups);
    if (node->second.lookups > 0)
        return;
    // After a removal the same name may already belong to a newer node, whose entry must stay.
    const auto named = m_byName.find({node->second.parent, node->second.name});
    if (named != m_byName.end() && named->second == ino)
        m_byName.erase(named);
    m_nodes.erase(node);
}

void Nodes::removed(fuse_ino_t parent, const std::string &name)
{
    std::lock_guard lock(m_mutex);
    const auto named = m_byName.find({parent, name});
    if (named == m_byName.end())
        return;
    // The node itself stays until the kernel forgets its lookups, but has no path any more.
    m_nodes[named->second].linked = false;
    m_byName.erase(named);
}

void Nodes::moved(fuse_ino_t parent, const std::string &name, fuse_ino_t newParent,
                  const std::string &newName)
{
    std::lock_guard lock(m_mutex);
    // Whatever held the new name has been replaced on disk, so its node loses its path.
    if (const auto replaced = m_byName.find({newParent, newName}); replaced != m_byName.end()) {
        m_nodes[replaced->second].linked = false;
        m_byName.erase(replaced);
    }
    const auto named = m_byName.find({parent, name});
    if (named == m_byName.end())
        return;
    const fuse_ino_t ino = named->second;
    // The key holds parent and name, so the entry is taken out and put in anew. Children refer to
    // their parent by number and need no change.
    m_byName.erase(named);
    m_nodes[ino].parent = newParent;
    m_nodes[ino].name = newName;
    m_byName.emplace(std::make_pair(newParent, newName), ino);
}

std::vector<Nodes::Entry>
Nodes::entriesWhere(const std::function<bool(const std::string &)> &test) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Entry> entries;
    // TEST runs with the lock held and must not call back into Nodes.
    for (const auto &[key, ino] : m_byName) {
        const auto path = pathLocked(ino);
        if (path && test(*path))
            entries.push_back({key.first, key.second, ino});
    }
    return entries;
}
