#pragma once

#include <QWidget>
#include <memory>

class QLabel;

namespace wm {

class Preferences;
class RelaySetupForm;
class RelaySetupPresenter;
class SharingAccountAccess;

// The devices section before any phone is paired: the logo, the greeting and the relay form in
// its first-connection mode, in a column at most 465 points wide centred in the section.
class SetupView : public QWidget {
    Q_OBJECT
public:
    SetupView(RelaySetupPresenter &form, SharingAccountAccess &account,
              std::shared_ptr<Preferences> preferences, QWidget *parent = nullptr);

    RelaySetupForm *form() const { return m_form; }
    QWidget *column() const { return m_column; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *m_column;
    RelaySetupForm *m_form;
    QList<QLabel *> m_labels;
};

} // namespace wm
