#pragma once

#include <QDialog>

class QListWidget;

namespace wm {

class VaultMovePresenter;

// The move sheet: "收藏根目录" and every offered folder by its path; a pick closes it.
class VaultMoveSheet : public QDialog {
    Q_OBJECT
public:
    VaultMoveSheet(VaultMovePresenter &presenter, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }

private:
    void refresh();

    VaultMovePresenter &m_presenter;
    QListWidget *m_list = nullptr;
};

} // namespace wm
