/*
 * Turns the cache settings screen's input into policy changes and maintenance runs on a
 * CacheMaintenanceDriver, and derives the texts the screen shows from the driver's published
 * state. Each setter stores a value and emits its change signal only when the value differs. Typed
 * capacity is checked against a hand-written grammar, converted with std::from_chars, scaled by
 * the unit and range-checked. Every policy change goes through save, which turns a refusal into
 * the shown issue. Driver signals are relayed as displayChanged, and a changed capacity also
 * reloads the typed limit.
 */
#include "cache/ui/cachesettingspresenter.h"

#include "cache/cachebytecount.h"
#include "cache/cachemaintenancedriver.h"
#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"

#include <charconv>
#include <cmath>

namespace wm {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal number grammar of the C library's conversion, written out so that nothing else
// (hexadecimal, "inf", "nan", white space, a locale's decimal comma) slips through:
//   [+-]? ( digits ( "." digits? )? | "." digits ) ( [eE] [+-]? digits )?
bool isPlainDecimal(const QByteArray &text)
{
    // Traced for "1.5e3": no sign, "1" and then "5" give a mantissa of 2 digits, "e" is followed
    // by one digit, and i reaches n, so the result is true. For "." the mantissa is 0, and for
    // "1e" the exponent has no digits; both give false.
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Advances the shared index i past a run of digits and returns how many it passed, which is
    // zero when none follow.
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        return i - start;
    };
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // The mantissa counts digits on both sides of the point, so "5." and ".5" pass, while an empty
    // text or a lone "." fails.
    if (mantissa == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // Any leftover character, such as a trailing space or a second point, makes the whole text
    // fail.
    return i == n;
}

} // namespace

// m_observedCapacity starts at the driver's current capacity, so a later policy signal that leaves
// the capacity unchanged does not overwrite what was typed.
CacheSettingsPresenter::CacheSettingsPresenter(CacheMaintenanceDriver &driver,
                                                     QObject *parent)
    : QObject(parent), m_driver(driver), m_observedCapacity(driver.cachePolicy().capacityBytes)
{
    // These four signals only ask the view to redraw; none of them touches the typed limit or the
    // unit.
    auto changed = [this] { Q_EMIT displayChanged(); };
    connect(&driver, &CacheMaintenanceDriver::cachePlanChanged, this, changed);
    connect(&driver, &CacheMaintenanceDriver::cacheMaintenanceBusyChanged, this, changed);
    connect(&driver, &CacheMaintenanceDriver::cacheStatusChanged, this, changed);
    connect(&driver, &CacheMaintenanceDriver::cacheErrorChanged, this, changed);
    connect(&driver, &CacheMaintenanceDriver::cachePolicyChanged, this, [this] {
        // Only a new capacity rewrites the field; the other settings leave what was typed.
        const qint64 capacity = m_driver.cachePolicy().capacityBytes;
        if (capacity != m_observedCapacity) {
            m_observedCapacity = capacity;
            loadLimitFromPolicy();
        }
        Q_EMIT displayChanged();
    });
}

void CacheSettingsPresenter::setLimitText(QString value)
{
    if (value == m_limitText)
        return;
    m_limitText = std::move(value);
    Q_EMIT limitTextChanged();
}

void CacheSettingsPresenter::setUnit(qint64 value)
{
    if (value == m_unit)
        return;
    m_unit = value;
    Q_EMIT unitChanged();
}

void CacheSettingsPresenter::setIssue(std::optional<QString> value)
{
    if (value == m_issue)
        return;
    m_issue = std::move(value);
    Q_EMIT issueChanged();
}

void CacheSettingsPresenter::setConfirmClear(bool value)
{
    if (value == m_confirmClear)
        return;
    m_confirmClear = value;
    Q_EMIT confirmClearChanged();
}

std::optional<qint64> CacheSettingsPresenter::capacityFromText(const QString &text, qint64 unit)
{
    // The grammar runs on bytes, so the text is checked in its Latin-1 form and must keep its
    // length.
    const QByteArray latin = text.toLatin1();
    if (latin.size() != text.size() || !isPlainDecimal(latin))
        return std::nullopt;
    // from_chars takes no leading "+"; the grammar above already checked the rest.
    const char *first = latin.constData() + (latin.startsWith('+') ? 1 : 0);
    const char *last = latin.constData() + latin.size();
    double number = 0;
    const auto [end, error] = std::from_chars(first, last, number, std::chars_format::general);
    // The grammar allows a sign, so !(number > 0) is what refuses "0" and "-1".
    if (error != std::errc() || end != last || !std::isfinite(number) || !(number > 0))
        return std::nullopt;
    // Example: "1.5" with the GiB unit gives 1.5 × 1,073,741,824 = 1,610,612,736 bytes. The
    // negated comparisons also refuse a product that is not a number.
    const double bytes = number * double(unit);
    if (!(bytes >= double(CachePolicy::minimumCapacityBytes)) ||
        !(bytes <= double(CachePolicy::maximumCapacityBytes)))
        return std::nullopt;
    // Truncation: 1,048,576.9 bytes becomes 1,048,576.
    return qint64(bytes); // the fraction of a byte is dropped
}

QCoro::Task<> CacheSettingsPresenter::start()
{
    // The field is loaded before the run starts, so text left over from an earlier showing is
    // replaced by the stored capacity each time.
    loadLimitFromPolicy();
    co_await m_driver.maintainCache(false, true);
}

void CacheSettingsPresenter::loadLimitFromPolicy()
{
    const qint64 capacity = m_driver.cachePolicy().capacityBytes;
    // The unit is chosen so the shown number stays whole. 4,294,967,296 bytes divides by a
    // gibibyte and shows "4" GiB. 1,610,612,736 does not, so it shows "1536" MiB. Integer division
    // drops any remainder below one MiB.
    const qint64 unit = (capacity % gibibyte == 0) ? gibibyte : mebibyte;
    setUnit(unit);
    setLimitText(QString::number(capacity / unit));
}

void CacheSettingsPresenter::applyLimit()
{
    // The stored text and unit are used, not the widget. Invalid input only sets the issue and
    // leaves the policy untouched.
    const std::optional<qint64> capacity = capacityFromText(m_limitText, m_unit);
    if (!capacity) {
        setIssue(tr8("请输入 128 MiB 到 64 GiB 之间的容量。"));
        return;
    }
    // The current policy is copied so that only the capacity changes; the same pattern is used by
    // the other two setting actions below.
    CachePolicy policy = m_driver.cachePolicy();
    policy.capacityBytes = *capacity;
    save(policy);
}

void CacheSettingsPresenter::setAutomaticCapacityCleanup(bool on)
{
    CachePolicy policy = m_driver.cachePolicy();
    policy.automaticCapacityCleanup = on;
    save(policy);
}

void CacheSettingsPresenter::setRetention(CacheRetention retention)
{
    CachePolicy policy = m_driver.cachePolicy();
    policy.retention = retention;
    save(policy);
}

void CacheSettingsPresenter::save(const CachePolicy &policy)
{
    // An AppError shows its own message and any other standard exception shows its description. A
    // successful save clears an earlier issue.
    try {
        m_driver.setCachePolicy(policy);
    } catch (const AppError &error) {
        setIssue(error.message());
        return;
    } catch (const std::exception &error) {
        setIssue(errorDescription(error));
        return;
    }
    setIssue(std::nullopt);
}

void CacheSettingsPresenter::checkNow()
{
    m_driver.maintainCache(false, false);
}

void CacheSettingsPresenter::requestClear()
{
    // Nothing is offered when there is nothing reclaimable or a run is already in progress.
    if (canClear() && !busy())
        setConfirmClear(true);
}

void CacheSettingsPresenter::confirmClearAll()
{
    // The confirmation flag is cleared before the run starts, so the dialog closes whatever the
    // run does.
    setConfirmClear(false);
    m_driver.maintainCache(true, false);
}

void CacheSettingsPresenter::cancelClear()
{
    setConfirmClear(false);
}

QString CacheSettingsPresenter::totalText() const
{
    const auto &plan = m_driver.cachePlan();
    return plan ? formatCacheByteCount(plan->totalBytes) : tr8("计算中…");
}

QString CacheSettingsPresenter::reclaimText() const
{
    const auto &plan = m_driver.cachePlan();
    const QString amount = plan ? formatCacheByteCount(plan->reclaimableBytes) : tr8("计算中…");
    // The amount, or the calculating word, fills the {{0}} placeholder.
    return LocalizedText(QStringLiteral("可回收 {{0}}"), {amount}).resolved();
}

QString CacheSettingsPresenter::statusText() const
{
    // Order of precedence: the screen's own issue first, then the driver's error, then its
    // ordinary status.
    if (m_issue)
        return *m_issue;
    if (m_driver.cacheError())
        return *m_driver.cacheError();
    return m_driver.cacheStatus();
}

bool CacheSettingsPresenter::canClear() const
{
    const auto &plan = m_driver.cachePlan();
    return plan && plan->reclaimableBytes > 0;
}

bool CacheSettingsPresenter::busy() const
{
    return m_driver.cacheMaintenanceBusy();
}

} // namespace wm

#include "moc_cachesettingspresenter.cpp"
