#pragma once

#include "app/appneighbours.h"

#include <memory>

namespace wm {

class Preferences;
class TipBackend;
class TipStore;

// The application's one tip store over the build's store front, which offers no products on
// Linux, and the tip jar sheet over it.
class TipJarAccess : public TipStoreService {
public:
    explicit TipJarAccess(std::shared_ptr<Preferences> preferences);
    ~TipJarAccess() override;

    void start() override;
    QDialog *makeSupportSheet(QWidget *parent) override;
    TipStore &store() const { return *m_store; }

private:
    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<TipBackend> m_backend;
    std::unique_ptr<TipStore> m_store;
};

} // namespace wm
