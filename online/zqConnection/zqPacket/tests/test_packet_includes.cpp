// The chunk and packet files form no include circle: taking a file's header and source as one
// unit, no unit of this folder reaches itself through the folder's own includes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
const std::string kPrefix = "online/zqConnection/zqPacket/";

// Unit -> the units of this folder its header and source include.
std::map<std::string, std::set<std::string>> folderIncludes(const fs::path& dir)
{
    std::map<std::string, std::set<std::string>> graph;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
    {
        const fs::path p = e.path();
        if (p.extension() != ".h" && p.extension() != ".cpp")
            continue;
        const std::string unit = p.stem().string();
        graph[unit];
        std::ifstream in(p);
        std::string line;
        while (std::getline(in, line))
        {
            const size_t at = line.find("#include \"" + kPrefix);
            if (at == std::string::npos)
                continue;
            const size_t from = at + 10 + kPrefix.size();
            const size_t end = line.find('"', from);
            const std::string name = line.substr(from, end - from);
            if (name.find('/') != std::string::npos)
                continue;
            const std::string target = fs::path(name).stem().string();
            if (target != unit)
                graph[unit].insert(target);
        }
    }
    return graph;
}

// A circle through start, as "a -> b -> a", or empty.
bool findCircle(const std::map<std::string, std::set<std::string>>& g, const std::string& start,
                const std::string& at, std::vector<std::string>& path, std::set<std::string>& seen)
{
    const auto it = g.find(at);
    if (it == g.end())
        return false;
    for (const std::string& next : it->second)
    {
        path.push_back(next);
        if (next == start)
            return true;
        if (seen.insert(next).second && findCircle(g, start, next, path, seen))
            return true;
        path.pop_back();
    }
    return false;
}

} // namespace

TEST(PacketFolder, NoUnitIncludesItselfInACircle)
{
    const auto graph = folderIncludes(ZQ_PACKET_SOURCE_DIR);
    ASSERT_GT(graph.size(), 5u);
    ASSERT_TRUE(graph.count("zqPacketChunk"));
    for (const auto& [unit, edges] : graph)
    {
        std::vector<std::string> path{unit};
        std::set<std::string> seen{unit};
        if (findCircle(graph, unit, unit, path, seen))
        {
            std::string text;
            for (const std::string& p : path)
                text += (text.empty() ? "" : " -> ") + p;
            ADD_FAILURE() << text;
        }
    }
}
