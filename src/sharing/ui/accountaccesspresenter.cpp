/*
 * Presents the account screen. It turns AccountScreenModel state into the card, the header and the
 * visible sections, holds the form text, and runs the model's account operations. Every setter and
 * every finished operation ends with touch(). Operations go through run, which refuses unless
 * idle, sets m_working and awaits perform. perform calls one model coroutine, then reads the
 * model's state to either set m_issue or clear fields and call finishSuccess. Apple sign-in takes
 * two steps: startAppleSignIn records the nonce, the link flag and the expected profile, and the
 * provider's callback checks them before runApple starts.
 */
#include "sharing/ui/accountaccesspresenter.h"

#include "core/concealedclipboard.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "core/pasteboard.h"
#include "core/unicodetext.h"
#include "sharing/accountrecovery.h"
#include "sharing/identityservice.h"

#include <QRegularExpression>

namespace wm {

namespace {

bool hasWhiteSpace(const QString &text)
{
    // The test runs per UTF-16 unit using QChar::isSpace.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

bool appleSignInEnabledInBuild()
{
    return WM_APPLE_SIGN_IN_ENABLED != 0;
}

AccountAccessPresenter::AccountAccessPresenter(Collaborators collaborators, QObject *parent)
    : QObject(parent), m_model(*collaborators.model), m_collaborators(std::move(collaborators))
{
    // Seeding from the model keeps the first changed signal from being taken as an identity
    // change.
    m_lastProfileID = m_model.state().profileID;
    connect(&m_model, &AccountScreenModel::changed, this, &AccountAccessPresenter::modelChanged);
}

void AccountAccessPresenter::modelChanged()
{
    // A change of the sharing identity hides the code again and resets its copied mark.
    const std::optional<QString> profileID = m_model.state().profileID;
    // The values are optionals, so a profile appearing, disappearing or being replaced each counts
    // as a change.
    if (profileID != m_lastProfileID) {
        m_lastProfileID = profileID;
        m_showsRecoveryCode = false;
        m_copiedRecoveryCode = false;
    }
    touch();
}

bool AccountAccessPresenter::isValidEmail(const QString &email)
{
    const QString trimmed = email.trimmed();
    // The limit is in UTF-8 bytes, not characters. The only shape check is an '@' anywhere and no
    // spaces, so "a@b" passes and "a b@c" fails.
    return trimmed.toUtf8().size() <= 320 && trimmed.contains(u'@') && !hasWhiteSpace(trimmed);
}

bool AccountAccessPresenter::isValidPassword(const QString &password)
{
    const qsizetype bytes = password.toUtf8().size();
    // The bounds are UTF-8 bytes. For example, 2,000 CJK characters take 6,000 bytes and are
    // refused.
    return bytes >= 1 && bytes <= 4096;
}

bool AccountAccessPresenter::isValidRecoveryCode(const QString &code)
{
    // The pattern takes exactly 43 characters from A–Z, a–z, 0–9, '_' and '-', with no padding. \A
    // and \z anchor the whole trimmed text.
    static const QRegularExpression shape(QStringLiteral("\\A[A-Za-z0-9_-]{43}\\z"));
    return shape.match(code.trimmed()).hasMatch();
}

bool AccountAccessPresenter::isValidNewPassword(const QString &password,
                                                const QString &confirmation)
{
    // Counting graphemes makes a composed emoji count as one. Comparing in NFC lets precomposed
    // and decomposed accents match.
    return unicode::graphemeCount(password) >= 12 &&
           password.normalized(QString::NormalizationForm_C) ==
               confirmation.normalized(QString::NormalizationForm_C);
}

bool AccountAccessPresenter::isIdle() const
{
    const AccountScreenModel::State s = m_model.state();
    // Idle means no own operation, no Apple sheet in progress and neither model busy flag set.
    return !m_working && !m_appleAuthorizing && !s.isBusy && !s.sharingBusy;
}

bool AccountAccessPresenter::isLinked() const
{
    const AccountScreenModel::State s = m_model.state();
    // Linked needs both a linked binding and a profile id.
    return s.binding && s.binding->linked && s.profileID;
}

bool AccountAccessPresenter::isAppleSignInAvailable() const
{
    const AccountScreenModel::State s = m_model.state();
    return m_collaborators.appleSignInEnabled && m_collaborators.apple && s.configuration &&
           s.configuration->enabled && s.configuration->appleEnabled.value_or(false) &&
           s.isAvailable;
}

AccountAccessPresenter::Card AccountAccessPresenter::card() const
{
    const AccountScreenModel::State s = m_model.state();
    // The order of checks is the priority, so a pending deletion hides every other card.
    if (s.pendingDeletionEmail)
        return Card::PendingDeletion;
    if (s.verificationEmail)
        return Card::Verification;
    if (s.needsRecovery)
        return Card::Recovery;
    if (isLinked())
        return Card::Management;
    // Loading applies only while no configuration has arrived and the model is busy.
    if (!s.configuration && s.isBusy)
        return Card::Loading;
    if (s.isAvailable && (s.configuration->emailPasswordEnabled || isAppleSignInAvailable()))
        return Card::SignIn;
    return Card::Unavailable;
}

AccountAccessPresenter::Header AccountAccessPresenter::header() const
{
    const AccountScreenModel::State s = m_model.state();
    // Unlike card(), recovery and a linked account are checked here before a pending verification.
    if (s.pendingDeletionEmail)
        return {tr8("继续账户删除"), tr8("上次已确认的删除操作尚未完成。")};
    if (s.needsRecovery)
        return {tr8("恢复你的账户"), tr8("输入原设备的恢复码，继续使用好友与分享身份。")};
    if (isLinked())
        return {tr8("你的账户"), tr8("管理登录方式与账户恢复。")};
    if (s.verificationEmail)
        return {tr8("查看你的邮箱"), tr8("完成邮箱验证，就能继续使用你的账户。")};
    // The form mode sets the header only when no model state above applies.
    switch (m_mode) {
    case Mode::Reset:
        return {tr8("找回密码"), tr8("通过已注册的邮箱重设登录密码。")};
    case Mode::Register:
        return {tr8("创建 Wrenmantle 账户"), tr8("为你的分享身份添加登录方式。")};
    case Mode::SignIn:
        break;
    }
    return {tr8("登录 Wrenmantle"), tr8("为你的分享身份添加登录方式。")};
}

bool AccountAccessPresenter::showsFootnote() const
{
    const AccountScreenModel::State s = m_model.state();
    return !isLinked() && !s.needsRecovery && !s.pendingDeletionEmail;
}

bool AccountAccessPresenter::showsAppleButton() const
{
    return isAppleSignInAvailable() && m_mode != Mode::Reset;
}

bool AccountAccessPresenter::showsCredentialsForm() const
{
    const AccountScreenModel::State s = m_model.state();
    return s.configuration && s.configuration->emailPasswordEnabled;
}

bool AccountAccessPresenter::showsDivider() const
{
    return showsAppleButton() && showsCredentialsForm();
}

bool AccountAccessPresenter::showsAppleLinkSection() const
{
    const std::optional<AccountBinding> binding = m_model.state().binding;
    // Offered only to accounts that have a password provider, no Apple provider yet and a
    // non-empty bound email.
    return isAppleSignInAvailable() && binding &&
           binding->providers.contains(QStringLiteral("password")) &&
           !binding->providers.contains(FirebaseAccountClient::appleProviderID()) &&
           binding->email && !binding->email->isEmpty();
}

bool AccountAccessPresenter::deletionAsksForPassword() const
{
    return m_model.state().deletionNeedsLogin;
}

bool AccountAccessPresenter::primaryEnabled() const
{
    // Reset needs only an email. Register also needs 12 or more graphemes and a confirmation that
    // matches in NFC.
    if (!isIdle() || !isValidEmail(m_email))
        return false;
    switch (m_mode) {
    case Mode::Reset:
        return true;
    case Mode::SignIn:
        return isValidPassword(m_password);
    case Mode::Register:
        return isValidPassword(m_password) && isValidNewPassword(m_password, m_confirmation);
    }
    return false;
}

bool AccountAccessPresenter::resendVerificationEnabled() const
{
    return isIdle() && isValidEmail(m_email) && isValidPassword(m_password);
}

bool AccountAccessPresenter::deleteFormEnabled() const
{
    return resendVerificationEnabled();
}

bool AccountAccessPresenter::recoverEnabled() const
{
    return isIdle() && isValidRecoveryCode(m_recoveryInput);
}

bool AccountAccessPresenter::resumeDeletionEnabled() const
{
    // The password is needed only once the model reports that deletion requires a fresh login.
    return isIdle() && (!deletionAsksForPassword() || isValidPassword(m_password));
}

bool AccountAccessPresenter::appleLinkEnabled() const
{
    return isIdle() && m_agreesToAppleLink && isValidPassword(m_appleLinkPassword);
}

QString AccountAccessPresenter::primaryTitle() const
{
    switch (m_mode) {
    case Mode::Register:
        return tr8("注册并发送验证邮件");
    case Mode::Reset:
        return tr8("发送重设邮件");
    case Mode::SignIn:
        break;
    }
    return tr8("登录");
}

void AccountAccessPresenter::setEmail(const QString &text)
{
    m_email = text;
    touch();
}
void AccountAccessPresenter::setPassword(const QString &text)
{
    m_password = text;
    touch();
}
void AccountAccessPresenter::setConfirmation(const QString &text)
{
    m_confirmation = text;
    touch();
}
void AccountAccessPresenter::setRecoveryInput(const QString &text)
{
    m_recoveryInput = text;
    touch();
}
void AccountAccessPresenter::setAppleLinkPassword(const QString &text)
{
    m_appleLinkPassword = text;
    touch();
}
void AccountAccessPresenter::setShowsRecoveryCode(bool shown)
{
    m_showsRecoveryCode = shown;
    touch();
}
void AccountAccessPresenter::setShowsAppleLink(bool shown)
{
    m_showsAppleLink = shown;
    touch();
}
void AccountAccessPresenter::toggleAppleLinkConsent()
{
    // Consent cannot flip while an operation or the Apple sheet is running.
    if (!isIdle())
        return;
    m_agreesToAppleLink = !m_agreesToAppleLink;
    touch();
}
void AccountAccessPresenter::setConfirmsSignOut(bool shown)
{
    m_confirmsSignOut = shown;
    touch();
}
void AccountAccessPresenter::setConfirmsDeletion(bool shown)
{
    m_confirmsDeletion = shown;
    touch();
}
void AccountAccessPresenter::clearIssue()
{
    m_issue.reset();
    touch();
}

QCoro::Task<> AccountAccessPresenter::run(Operation operation)
{
    // The guard stops operations from overlapping; m_working stays true until perform or
    // finishSuccess clears it.
    if (!isIdle())
        co_return;
    m_working = true;
    m_feedback.reset();
    m_issue.reset();
    touch();
    co_await perform(operation);
}

QCoro::Task<> AccountAccessPresenter::perform(Operation operation)
{
    // Email and password are copied before any await, so edits made during the request do not
    // change what is sent.
    const QString email = m_email.trimmed();
    const QString password = m_password;
    // The screen may be gone when the model answers.
    const QPointer<AccountAccessPresenter> self(this);
    switch (operation) {
    case Operation::SignIn:
        co_await m_model.signIn(email, password);
        break;
    case Operation::Register:
        co_await m_model.registerAccount(email, password);
        break;
    case Operation::Reset:
        co_await m_model.resetPassword(email);
        break;
    case Operation::ResendVerification:
        co_await m_model.resendVerification(email, password);
        break;
    case Operation::VerifyEmail:
        co_await m_model.continueAfterVerification();
        break;
    case Operation::ResendPendingVerification:
        co_await m_model.resendPendingVerification();
        break;
    case Operation::Recover:
        co_await m_model.recover(m_recoveryInput);
        break;
    case Operation::Delete:
        co_await m_model.deleteAccount(email, password);
        break;
    case Operation::ResumeDeletion: {
        // The service turned the stored token down: the same address with its password.
        const AccountScreenModel::State before = m_model.state();
        if (before.deletionNeedsLogin && before.pendingDeletionEmail)
            co_await m_model.deleteAccount(*before.pendingDeletionEmail, password);
        else
            co_await m_model.resumeDeletion();
        break;
    }
    }
    // After the await the presenter may have been destroyed, and no member may be touched then.
    if (!self)
        co_return;

    const AccountScreenModel::State s = m_model.state();
    // A pending verification clears the password fields even when an error is also reported.
    if (s.verificationEmail) {
        m_password.clear();
        m_confirmation.clear();
    }
    // On error the mode and the remaining fields stay, so the user can correct and retry.
    if (s.error) {
        m_issue = s.error;
        m_working = false;
        touch();
        co_return;
    }
    if (operation == Operation::Delete || operation == Operation::ResumeDeletion) {
        m_mode = Mode::SignIn;
        m_password.clear();
        m_confirmation.clear();
        m_recoveryInput.clear();
    }
    // A successful registration returns to sign-in mode with empty password fields for the later
    // login.
    if (operation == Operation::Register) {
        m_mode = Mode::SignIn;
        m_password.clear();
        m_confirmation.clear();
    }
    finishSuccess(s);
}

void AccountAccessPresenter::finishSuccess(const AccountScreenModel::State &s)
{
    // What the new state no longer needs goes; the model's message becomes the feedback line.
    if (isLinked() || s.needsRecovery) {
        m_password.clear();
        m_confirmation.clear();
    }
    // isLinked() reads the model's current state, not s. The recovery input is kept while recovery
    // is still needed.
    if (isLinked())
        m_recoveryInput.clear();
    m_feedback = s.message;
    m_working = false;
    touch();
}

void AccountAccessPresenter::switchMode(Mode mode)
{
    m_mode = mode;
    m_feedback.reset();
    m_confirmation.clear();
    // Only Reset needs no password, so only there is it cleared.
    if (mode == Mode::Reset)
        m_password.clear();
    touch();
}

void AccountAccessPresenter::performSignOut()
{
    if (!isIdle())
        return;
    try {
        // signOut is synchronous and may throw; on failure every form field and flag stays as it
        // was.
        m_model.signOut();
    } catch (...) {
        m_issue = errorDescription(std::current_exception());
        touch();
        return;
    }
    m_showsRecoveryCode = false;
    m_copiedRecoveryCode = false;
    m_showsAppleLink = false;
    m_agreesToAppleLink = false;
    m_appleLinkPassword.clear();
    m_password.clear();
    m_confirmation.clear();
    m_recoveryInput.clear();
    m_feedback = m_model.state().message;
    touch();
}

bool AccountAccessPresenter::close()
{
    // Returning false tells the caller to keep the screen while work or the Apple sheet is in
    // progress.
    if (m_working || m_appleAuthorizing)
        return false;
    m_model.clearPendingLogin();
    m_model.cancelVerification();
    m_password.clear();
    m_confirmation.clear();
    m_recoveryInput.clear();
    touch();
    Q_EMIT dismissRequested();
    return true;
}

void AccountAccessPresenter::copyRecoveryCode()
{
    const std::optional<QString> code = m_model.state().recoveryCode;
    if (!code || !m_collaborators.writeClipboard)
        return;
    // The copied mark is reset again on an identity change or on sign-out.
    m_collaborators.writeClipboard(ConcealedClipboard::textBundle(*code));
    m_copiedRecoveryCode = true;
    touch();
}

void AccountAccessPresenter::shareRecoveryCode(QObject *anchor)
{
    const std::optional<QString> code = m_model.state().recoveryCode;
    if (!code || !m_collaborators.share)
        return;
    QPointer<AccountAccessPresenter> self(this);
    m_collaborators.share(anchor, {platform::ShareItem::textItem(*code)},
                          [self](const platform::ShareOutcome &outcome) {
                              // The callback may arrive after the presenter is gone. Only failures
                              // are reported; success changes nothing.
                              if (self && outcome.failure) {
                                  self->m_issue = outcome.failure;
                                  self->touch();
                              }
                          });
}

void AccountAccessPresenter::useOtherEmail()
{
    if (!isIdle())
        return;
    m_model.cancelVerification();
    m_password.clear();
    m_confirmation.clear();
    m_feedback.reset();
    m_mode = Mode::SignIn;
    touch();
}

void AccountAccessPresenter::leaveRecovery()
{
    if (!isIdle())
        return;
    m_model.clearPendingLogin();
    m_recoveryInput.clear();
    m_feedback.reset();
    m_mode = Mode::SignIn;
    touch();
}

void AccountAccessPresenter::reauthenticate()
{
    if (!isIdle())
        return;
    // The bound address is read before the model clears the binding.
    const std::optional<AccountBinding> binding = m_model.state().binding;
    m_email = binding && binding->email ? *binding->email : QString();
    m_model.startReauthentication();
    m_password.clear();
    m_confirmation.clear();
    m_feedback.reset();
    m_mode = Mode::SignIn;
    touch();
}

QCoro::Task<> AccountAccessPresenter::retryConfiguration()
{
    const QPointer<AccountAccessPresenter> self(this);
    co_await m_model.refreshConfiguration();
    if (!self)
        co_return;
    const AccountScreenModel::State s = m_model.state();
    // Errors are shown only while the service is available; otherwise card() shows Unavailable.
    if (s.isAvailable && s.error) {
        m_issue = s.error;
        touch();
    }
}

QCoro::Task<> AccountAccessPresenter::appeared()
{
    co_await retryConfiguration();
}

void AccountAccessPresenter::becameActive()
{
    // The verification check is started again whenever the screen becomes active during a pending
    // verification; the task is not awaited.
    if (m_model.state().verificationEmail && isIdle())
        run(Operation::VerifyEmail);
}

void AccountAccessPresenter::disappeared()
{
    m_password.clear();
    m_confirmation.clear();
    m_recoveryInput.clear();
    m_appleLinkPassword.clear();
    // While an operation runs, the model's pending login and verification are left alone so they
    // are not cleared under it.
    if (!m_working) {
        m_model.clearPendingLogin();
        m_model.cancelVerification();
    }
    touch();
}

void AccountAccessPresenter::startAppleSignIn(bool linking)
{
    if (!isIdle() || !m_collaborators.apple)
        return;
    // Only the hash goes to the provider. The raw nonce is kept to be sent with the returned
    // token.
    const QString nonce = AccountAppleNonce::make();
    m_appleNonce = nonce;
    m_appleLinkRequested = linking;
    // Recording the profile lets the callback detect an identity change while the sheet was open.
    m_appleExpectedIdentityID = m_model.state().profileID;
    m_appleAuthorizing = true;
    touch();
    QPointer<AccountAccessPresenter> self(this);
    m_collaborators.apple->authorize(AccountAppleNonce::hash(nonce),
                                     [self](const AppleSignInProvider::Result &result) {
                                         if (self)
                                             self->handleAppleAuthorization(result);
                                     });
}

void AccountAccessPresenter::handleAppleAuthorization(const AppleSignInProvider::Result &result)
{
    // The request state is copied and reset first, so every return path below leaves no stale
    // nonce or authorizing flag.
    const std::optional<QString> nonce = m_appleNonce;
    const bool linking = m_appleLinkRequested;
    const std::optional<QString> expected = m_appleExpectedIdentityID;
    m_appleNonce.reset();
    m_appleAuthorizing = false;
    m_appleLinkRequested = false;
    m_appleExpectedIdentityID.reset();

    using Outcome = AppleSignInProvider::Result::Outcome;
    if (result.outcome == Outcome::Cancelled) {
        touch();
        return;
    }
    if (result.outcome == Outcome::Failed) {
        m_issue = tr8("Apple 登录未完成，请稍后重试。");
        touch();
        return;
    }
    const AccountScreenModel::State s = m_model.state();
    if (s.profileID != expected) {
        m_issue = tr8("账户状态已改变，请重新开始登录。");
        touch();
        return;
    }
    const QString token = QString::fromUtf8(result.identityToken);
    // The token must be valid UTF-8 and non-empty, and a nonce must have been recorded.
    if (!unicode::isValidUtf8(result.identityToken) || token.isEmpty() || !nonce) {
        m_issue = tr8("未收到有效的 Apple 登录凭证，请重试。");
        touch();
        return;
    }
    const QString email = s.binding && s.binding->email ? *s.binding->email : QString();
    // m_appleAuthorizing was just cleared, so this catches only other work that started while the
    // sheet was open.
    if (!isIdle()) {
        m_issue = tr8("请等待当前操作完成后重试。");
        touch();
        return;
    }
    m_working = true;
    m_issue.reset();
    m_feedback.reset();
    touch();
    // runApple is started without being awaited, and it receives the link password by value.
    runApple(token, *nonce, linking, email, m_appleLinkPassword);
}

QCoro::Task<> AccountAccessPresenter::runApple(QString token, QString nonce, bool linking,
                                               QString email, QString password)
{
    const QPointer<AccountAccessPresenter> self(this);
    if (!linking) {
        co_await m_model.signInWithApple(token, nonce);
    } else if (email.isEmpty() || password.isEmpty()) {
        m_issue = tr8("请重新输入当前邮箱密码。");
        m_working = false;
        m_appleLinkPassword.clear();
        m_agreesToAppleLink = false;
        touch();
        co_return;
    } else {
        co_await m_model.linkApple(token, nonce, email, password);
    }
    if (!self)
        co_return;
    const AccountScreenModel::State s = m_model.state();
    // The link password and consent are cleared after every result, including an error.
    m_appleLinkPassword.clear();
    m_agreesToAppleLink = false;
    if (s.error) {
        m_issue = s.error;
        m_working = false;
        touch();
        co_return;
    }
    // After a successful link the section is hidden.
    if (isLinked())
        m_showsAppleLink = false;
    finishSuccess(s);
}

} // namespace wm

#include "moc_accountaccesspresenter.cpp"
