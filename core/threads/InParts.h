#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <thread>
#include <vector>

// A pass over many items shared out between a few threads, in slices of about one size.
namespace in_parts {

// How many slices a pass over `count` items is cut in: none smaller than `perPart`, no more than `maxParts`
// nor than the machine has cores.
inline std::size_t partsFor(std::size_t count, std::size_t perPart, std::size_t maxParts)
{
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, maxParts);
    return std::clamp<std::size_t>(count / std::max<std::size_t>(perPart, 1), 1, threads);
}

// work(first, last, part) over [0, count) in `parts` slices, the last one on the calling thread; returns
// when every slice is done.
template <typename Work>
void run(std::size_t count, std::size_t parts, Work&& work)
{
    parts = std::max<std::size_t>(parts, 1);
    const std::size_t perPart = (count + parts - 1) / parts;
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (std::size_t part = 0; part + 1 < parts; ++part) {
        const std::size_t first = std::min(count, part * perPart);
        const std::size_t last = std::min(count, first + perPart);
        threads.emplace_back([&work, first, last, part] { work(first, last, part); });
    }
    work(std::min(count, (parts - 1) * perPart), count, parts - 1);
    for (std::thread& thread : threads)
        thread.join();
}

// The slices' answers one after the other, moved out of them.
template <typename T>
std::vector<T> joined(std::vector<std::vector<T>>& parts)
{
    if (parts.size() == 1)
        return std::move(parts.front());
    std::size_t total = 0;
    for (const std::vector<T>& part : parts)
        total += part.size();
    std::vector<T> all;
    all.reserve(total);
    for (std::vector<T>& part : parts) {
        all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        part = {};
    }
    return all;
}

}  // namespace in_parts
