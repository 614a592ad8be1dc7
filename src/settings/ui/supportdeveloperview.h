#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace wm {

class Preferences;
class SupportDeveloperPresenter;
class TipStore;

// The "支持开发者" sheet: the logo, an invitation, the tips the store offers with their prices,
// the store's latest outcome and a note that tips are voluntary. Loads on every showing; the
// load ends with the sheet, purchases and retries outlive it.
class SupportDeveloperView : public QDialog {
    Q_OBJECT
public:
    SupportDeveloperView(TipStore &store, std::shared_ptr<Preferences> preferences,
                         QWidget *parent = nullptr);
    ~SupportDeveloperView() override;

    SupportDeveloperPresenter &presenter() const { return *m_presenter; }

    static constexpr int width = 470;
    static constexpr int height = 560;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    // A label at `size` of the settings text scale (see SettingsLabels).
    QLabel *label(const QString &text, int size, QFont::Weight weight, bool secondary);
    void applyColours();

    std::unique_ptr<SupportDeveloperPresenter> m_presenter;
    QVBoxLayout *m_area = nullptr;
    QWidget *m_areaContent = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_error = nullptr;
    QList<QPointer<QLabel>> m_secondary;
    QList<QPointer<QLabel>> m_primary;
};

} // namespace wm
