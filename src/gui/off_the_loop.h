// Blocking work on a worker thread while the window's event loop goes on.
#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace monitor {

/** Runs `work` on a worker thread and returns its result (or rethrows its exception) once it
 *  is done; meanwhile this thread's event loop goes on, so that the windows keep painting and
 *  moving. The work may call back into this thread through blocking queued calls (the progress
 *  and alert windows do). */
template <class Work>
auto OffTheLoop(Work work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    QEventLoop loop;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    std::thread worker([&] {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                result = work();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

}  // namespace monitor
