#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace lumetra {

// The header of a collapsible group: its title, an optional value at the trailing edge and a chevron
// that points down while the group is open. Read as one push button named by its texts, with its
// expanded state.
class DisclosureHeader final : public QAbstractButton {
    Q_OBJECT
public:
    DisclosureHeader(const QString& title, QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    QString value() const { return m_value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rename();

    QString m_value;
    bool m_expanded = false;
};

// A group that shows its content only while open. It starts closed; its content may be made only when
// first opened (`setContentMaker`), so what is never looked at costs nothing.
class Disclosure final : public QWidget {
    Q_OBJECT
public:
    explicit Disclosure(const QString& title, QWidget* parent = nullptr);

    DisclosureHeader* header() const { return m_header; }
    // Rows of the content, 8 px apart, under the header.
    QVBoxLayout* content() const { return m_content; }
    // Called once, on the first opening, to fill the content.
    void setContentMaker(std::function<void(QVBoxLayout*)> maker);

    bool isExpanded() const { return m_header->isExpanded(); }
    void setExpanded(bool expanded);

private:
    DisclosureHeader* m_header;
    QWidget* m_body;
    QVBoxLayout* m_content;
    std::function<void(QVBoxLayout*)> m_maker;
};

} // namespace lumetra
