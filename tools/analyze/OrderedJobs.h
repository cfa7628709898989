#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tonlark::analyze
{

// Runs tasks 0..count-1 on `jobs` threads and hands every result to
// `deliver` on the calling thread, in the order of the tasks. A worker runs
// at most a few tasks ahead of the oldest result not yet delivered, so the
// results waiting in memory stay few however many tasks there are.
template <typename Result>
void runInOrder (int count, int jobs,
                 const std::function<Result (int task, int worker)>& work,
                 const std::function<void (int task, Result& result)>& deliver)
{
    if (jobs <= 1 || count <= 1)
    {
        for (int task = 0; task < count; ++task)
        {
            auto result = work (task, 0);
            deliver (task, result);
        }

        return;
    }

    const auto aheadLimit = 4 * jobs;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, Result> finished;
    int nextToStart = 0, nextToDeliver = 0;

    auto runWorker = [&] (int worker)
    {
        for (;;)
        {
            int task = 0;
            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait (lock, [&]
                              { return nextToStart >= count || nextToStart < nextToDeliver + aheadLimit; });

                if (nextToStart >= count)
                    return;

                task = nextToStart++;
            }

            auto result = work (task, worker);

            {
                const std::lock_guard<std::mutex> lock (mutex);
                finished.emplace (task, std::move (result));
            }

            changed.notify_all();
        }
    };

    std::vector<std::thread> workers;

    for (int worker = 0; worker < std::min (jobs, count); ++worker)
        workers.emplace_back (runWorker, worker);

    for (int task = 0; task < count; ++task)
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [&]
                      { return finished.count (task) > 0; });
        auto result = std::move (finished.at (task));
        finished.erase (task);
        ++nextToDeliver;
        lock.unlock();
        changed.notify_all();

        deliver (task, result);
    }

    for (auto& worker : workers)
        worker.join();
}

} // namespace tonlark::analyze
