#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace orvex {

/// Every text the launcher prints of its own, in one place. "%s" inserts a
/// text in its display form (a link or a path may hold any byte), "%d" an
/// integer, "%v" a failure text that is already safe to show.
namespace message {
inline constexpr std::string_view MissingArgument =
    "缺少参数，请通过 orvex:// 协议调用";
inline constexpr std::string_view UnknownProtocol = "不识别的协议: %s";
inline constexpr std::string_view BadLink = "解析 URL 失败: %v";
inline constexpr std::string_view NetworkDir = "拒绝从网络路径启动: %s";
inline constexpr std::string_view RelativeDir = "拒绝从相对路径启动: %s";
inline constexpr std::string_view RemovableDir = "拒绝从可移动磁盘启动: %s";
inline constexpr std::string_view NoProgramDir =
    "未找到程序所在路径，请先在前端页面配置";
inline constexpr std::string_view ProgramMissing = "程序不存在: %s";
inline constexpr std::string_view DownloadedProgram =
    "拒绝启动从网络下载的程序: %s";
inline constexpr std::string_view ForeignProgram = "拒绝启动其他用户的程序: %s";
inline constexpr std::string_view StartFailed = "启动失败: %v";
inline constexpr std::string_view Started = "已启动: %s (PID: %d)\n";
}  // namespace message

/// `format` with each "%s", "%d" or "%v" replaced by the next of `args` in
/// turn, "%s" in the display form; "%%" gives "%". Inserted texts are never
/// scanned again.
std::string formatMessage(std::string_view format,
                          std::initializer_list<std::string_view> args);

/// The fatal report line: "YYYY/MM/DD hh:mm:ss " and `text`, ending in one
/// line feed (added only when `text` lacks it).
std::string fatalReportLine(const LocalTime& time, std::string_view text);

/// The most characters (code points) a dialog shows of a message.
inline constexpr std::size_t kDialogMaxCharacters = 512;

/// `text` as the error dialog shows it: whole when it has at most
/// kDialogMaxCharacters characters, else cut to that many with "…" as the
/// last, so that a link cannot fill the screen with words of its choosing.
std::string dialogText(std::string_view text);

}  // namespace orvex
