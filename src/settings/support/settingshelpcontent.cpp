/*
 * Holds the help sheet's texts as code. sections() and limits() build fresh lists of tr8 strings
 * on each call, so they resolve in the language preferred at that moment. keepingCommandsWhole
 * rewrites a paragraph so that a command line in it is laid out without a break inside it.
 */
#include "settings/support/settingshelpcontent.h"

#include "core/localizedtext.h"

#include <QRegularExpression>

namespace wm::SettingsHelpContent {

QList<Section> sections()
{
    // Each entry is built as title, symbol name and paragraphs; the paragraphs of one section are
    // separate strings, shown in list order.
    return {
        {tr8("跨设备复制"),
         QStringLiteral("square.on.square"),
         {tr8("在 iPhone 或 iPad 的分享菜单中选择 Wrenmantle，Mac 接收后即可直接 ⌘V "
              "粘贴。程序自动选择可用连接。"),
          tr8("Mac 需要保持运行和唤醒。配对会保存，日常无需再次扫码。"),
          tr8("Mac 发送到手机时，手机需打开 Wrenmantle "
              "接收。手机默认仅收记录，可在手机设置开启「即时接力」；iOS "
              "不允许后台自动覆盖系统剪贴板。")}},
        {tr8("发送选中的内容"),
         QStringLiteral("arrow.up.forward.app"),
         {tr8("在其他 App 选中文字、图片，或在 Finder 选中文件后，使用菜单「服务 → "
              "发送到我的设备」。支持情况取决于原 App 是否提供选中内容。"),
          tr8("可在「系统设置 → 键盘 → 键盘快捷键 → 服务」找到 Wrenmantle "
              "的「发送到我的设备」，添加快捷键；建议 ⌃⌥⌘V，如有冲突可自行更改。"),
          tr8("该服务只发送本次选中内容，不模拟 "
              "⌘C，也不需要辅助功能权限。菜单栏的「发送当前剪贴板」会明确发送已有剪贴板内容。"),
          tr8("大文件或文件夹会先存入收藏，再加密上传供手机领取；首次需你主动启用文件分享。任务可续"
              "传，切换配对或分享账户时会暂停原任务。"),
          tr8("文件链接保留 7 天；设备领取通知在中转服务保留 24 小时，请及时打开手机 App "
              "接收。已接收的历史会在设备本机保留；错过通知可从分享页重新分享链接。")}},
        {tr8("iCloud 历史同步"),
         QStringLiteral("icloud"),
         {tr8("开启后，使用同一 Apple 账号且已开启同步的设备，会在打开 App "
              "或手动同步时更新历史。同步后的内容可再次复制。"),
          tr8("Apple 账号在系统设置中管理；分享账户用于好友和文件分享。")}},
        {tr8("自动发送与登录启动"),
         QStringLiteral("power"),
         {tr8("「即时接力」默认关闭。开启后从下一次复制开始记录并发送最多 20 项、共 8 MiB "
              "的支持内容；已标记为密码或临时的内容会跳过。大文件、文件夹和未下载的云文件只提示手动"
              "处理。"),
          tr8("设备发送自动选择可用连接。手机默认仅收记录，可在手机设置开启「即时接力」。iCloud "
              "历史同步可独立开启；大文件不会自动上传。"),
          tr8("登录时启动需你主动开启；如果 macOS 要求批准，设置会显示入口。Mac "
              "睡眠或关机时不能持续接收。")}},
        {tr8("收藏文件"),
         QStringLiteral("folder"),
         {tr8("已存文件支持文件夹、移动、重命名与删除。每次最多导入 20 个选中项目、合计 1 "
              "GiB；文件夹和多项导出为 ZIP，导出文件也需不超过 1 "
              "GiB。原有剪贴板收藏保留在独立标签中。"),
          tr8("收藏保存在本机，不会自动上传或加入 iCloud "
              "历史。创建分享链接才会上传文件；对方可稍后下载。")}},
        {tr8("删除历史"),
         QStringLiteral("trash"),
         {tr8("开启 iCloud 历史同步时，删除会让 iCloud "
              "和其他已开启同步的设备一并移除这条历史。暂时离线的设备会在下一次同步时处理。"),
          tr8("同步的是删除状态，不会重新上传已删除的内容。系统剪贴板正在引用的本机文件会保留，避免"
              "影响粘贴。")}},
        {tr8("清理缓存"),
         QStringLiteral("internaldrive"),
         {tr8("Mac 默认缓存上限 4 GiB，可设为 128 MiB–64 GiB。默认保留最近使用 1 天的缓存，可改为 "
              "7 天、30 天或不按时间清理。达到容量上限时，可先回收最久未使用的缓存。"),
          tr8("这是本机缓存回收，会移除符合条件的本机历史文件；不会发送 iCloud "
              "删除指令，也不会删除其他设备历史。收藏、已保存下载、源文件和待发送任务不计作可删除缓"
              "存。"),
          tr8("当前剪贴板、正在浏览和最近 24 小时复制或打开过的历史文件会保留。外部 App "
              "若要长期使用文件，请保存到自己的文档位置或收藏；缓存不能保证外部 App "
              "无限期保留的旧路径一直有效。"),
          tr8("运行中的传输或同步会延后清理。保护内容超过容量时允许暂时超限，不会强删。App "
              "启动、回到前台、传输变化及运行期间会检查，保留时间不是精确定点执行时间。")}},
        {tr8("当前容量"), QStringLiteral("shippingbox"), {}},
    };
}

QString keepingCommandsWhole(const QString &paragraph)
{
    // Matches the command name followed by one or more options, each made of a space, one or two
    // hyphens, a lowercase letter, then lowercase letters or hyphens. The name with no option does
    // not match, and an uppercase option ends the match before it.
    static const QRegularExpression command(QStringLiteral("wrenmantle(?: --?[a-z][a-z-]*)+"));
    QString shown;
    qsizetype from = 0;
    QRegularExpressionMatchIterator found = command.globalMatch(paragraph);
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        shown += paragraph.mid(from, match.capturedStart() - from);
        QString whole = match.captured();
        // U+00A0 is a no-break space, so a layout cannot break between the name and an option.
        whole.replace(QLatin1Char(' '), QChar(0x00A0));
        // U+2060 is a word joiner placed after each hyphen, so an option such as --send-to-devices
        // offers no break at its hyphens while reading the same.
        whole.replace(QLatin1Char('-'), QStringLiteral("-\u2060"));
        shown += whole;
        from = match.capturedEnd();
    }
    // The text after the last match is appended; a paragraph with no match comes back unchanged.
    return shown + paragraph.mid(from);
}

QList<std::pair<QString, QString>> limits()
{
    return {
        {tr8("跨设备复制"), tr8("每次 8 MiB · 最多 20 项")},
        {tr8("Mac 历史"), tr8("最近 300 条")},
        {tr8("iCloud 每次同步"), tr8("最近 30 条 · 合计 24 MiB")},
        {tr8("好友分享"), tr8("单文件 1 GiB · 云端保留 7 天")},
        {tr8("本机待发送"), tr8("合计 2 GiB")},
    };
}

} // namespace wm::SettingsHelpContent
