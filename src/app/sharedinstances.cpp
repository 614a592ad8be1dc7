#include "app/sharedinstances.h"

#include "app/loginitemcontroller.h"
#include "app/receivermodelshell.h"
#include "app/xdgautostartitem.h"
#include "core/pairingstore.h"
#include "platform/avahiservicediscovery.h"
#include "platform/httpclient.h"
#include "platform/libsecretstore.h"
#include "platform/preferences.h"
#include "platform/qtpasteboard.h"
#include "receiver/deviceinboxenvelopeprobe.h"
#include "receiver/lanreceiverports.h"
#include "receiver/receivermodel.h"
#include "settings/macsystemappearance.h"

namespace wm {

SharedInstances::SharedInstances(const QString &executablePath)
    : m_noticeSink(std::make_shared<NoticeSink>())
{
    const std::shared_ptr<NoticeSink> sinkHolder = m_noticeSink;
    const NoticeSink notice = [sinkHolder](const QString &sentence) {
        if (*sinkHolder)
            (*sinkHolder)(sentence);
    };

    preferences = Preferences::standard();
    secrets = std::make_unique<LibSecretStore>();
    pairingStore = std::make_unique<PairingStore>(*secrets);
    pasteboard = std::make_unique<QtPasteboard>();

    // The receiver model reads the stored pairing and starts everything it runs here, before
    // any window exists.
    ReceiverModel::Parameters parameters;
    parameters.pasteboard = pasteboard.get();
    parameters.allowsNetworking = true;
    parameters.preferences = preferences.get();
    parameters.pairingStore = pairingStore.get();
    receiverModel =
        std::make_unique<ReceiverModel>(std::move(parameters), ReceiverModel::Collaborators{});
    receiver = std::make_unique<ReceiverModelShell>(*receiverModel);

    loginItems = std::make_unique<LoginItemController>(
        std::make_shared<XdgAutostartItem>(XdgAutostartItem::defaultFolder(), executablePath),
        preferences);
    systemAppearance = &MacSystemAppearance::shared();

    desktopTools = std::make_unique<UnavailableDesktopTools>(notice);
    capturePermission = std::make_unique<UnavailableCapturePermission>();
    publicLinks = std::make_unique<UnavailablePublicLinks>(notice);
    sharing = std::make_unique<UnavailableSharing>(notice);
    tipStore = std::make_unique<UnavailableTipStore>();
}

SharedInstances::~SharedInstances() = default;

} // namespace wm
