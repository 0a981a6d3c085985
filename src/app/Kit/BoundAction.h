#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>

namespace lumetra {

template <typename Signature> class BoundAction;

// What a control does, given when the view is made. It has no empty state: a struct of them can only be
// built with every member given (leaving one out does not compile), and an empty function handed in
// stops the program at once instead of leaving a control that silently does nothing.
template <typename Result, typename... Args> class BoundAction<Result(Args...)> final {
public:
    BoundAction() = delete;
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, BoundAction> &&
                                                      std::is_invocable_r_v<Result, F&, Args...>>>
    BoundAction(F&& function) : m_function(std::forward<F>(function)) {
        if (!m_function) {
            std::fputs("lumetra: a view action was bound to nothing\n", stderr);
            std::abort();
        }
    }

    Result operator()(Args... args) const { return m_function(std::forward<Args>(args)...); }

private:
    std::function<Result(Args...)> m_function;
};

} // namespace lumetra
