/*
 * Starts an external program without waiting for it: either the media installer for the requested
 * queue, or an application at a path given in the request. A missing program or a failed start
 * raises the launch failure code.
 */
#include "engine/catalog/LaunchCommands.h"

#include <string>

#include "engine/core/ErrorDetail.h"
#include "engine/core/JsonKeys.h"
#include "engine/core/UtilPosix.h"
#include "platform/process/ProcessStart.h"

int32_t LaunchMediaInstallerCallback(IPublicFunction&, JsonParameter& doc) {
  const std::string program = CVPI::PosixUtil().MediaInstallerPath();
  if (program.empty()) {
    RaiseErrorDetail(ErrorCode::kLaunchFailed);
    return -1;
  }
  // The queue name is one argument, whatever it holds.
  const pid_t pid = platform::Spawn(
      program, {"-p", doc.GetString(JKEY_PRINTER_QUEUE_NAME), "-download", "-t", "dark"});
  // A negative process id means the spawn failed.
  if (pid < 0) {
    RaiseErrorDetail(ErrorCode::kLaunchFailed);
    return -1;
  }
  // The child is released at once, so the command returns without waiting for it.
  platform::ReleaseChild(pid);
  return 0;
}

int32_t LaunchExternalApplicationCallback(IPublicFunction&, JsonParameter& doc) {
  const std::string path = doc.GetString(JKEY_EXTERNAL_APPLICATION_PATH);
  if (path.empty()) {
    RaiseErrorDetail(ErrorCode::kLaunchFailed);
    return -1;
  }
  const int result =
      CVPI::PosixUtil().ShellOpen(path, doc.GetString(JKEY_EXTERNAL_APPLICATION_ARGUMENT));
  if (result != 0) RaiseErrorDetail(ErrorCode::kLaunchFailed);
  // A non-zero ShellOpen result is returned as it stands, not as -1.
  return result;
}
