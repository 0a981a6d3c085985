#pragma once

#include "core/Models/SettingsModels.h"

#include <QWidget>

namespace lumetra {

// The still provider mark of the cards, tinted in the provider's colour; empty for a provider without one.
class ProviderCardMark : public QWidget {
    Q_OBJECT
public:
    explicit ProviderCardMark(DisplayProvider provider, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayProvider m_provider;
};

} // namespace lumetra
