#pragma once

#include "support/TempHome.h"

#include <string>

namespace lumetra::testing {

// Puts this process, and the programs it starts, under de_DE.UTF-8, whose printf writes "7,50". Where the
// system lacks that locale it is compiled into `environment`'s folder with localedef, which needs neither
// root nor the system's locale archive. The previous C locale comes back on destruction; `environment`
// restores LC_ALL and LOCPATH.
class CommaDecimalLocale {
public:
    explicit CommaDecimalLocale(TempHome& environment);
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // False when the locale could not be had: the caller skips.
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

} // namespace lumetra::testing
