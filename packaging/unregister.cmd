@echo off
rem Removes the orvex:// link handler that register.cmd wrote: for the current
rem user, or with /machine for every user of this computer (administrator).
rem Succeeds without a word when there is nothing to remove.
setlocal EnableExtensions DisableDelayedExpansion

set "ROOT=HKCU\Software\Classes"
set "SCOPE=the current user"
if /i "%~1"=="/machine" (
  set "ROOT=HKLM\Software\Classes"
  set "SCOPE=all users"
) else if not "%~1"=="" (
  >&2 echo usage: unregister.cmd [/machine]
  exit /b 2
)
set "KEY=%ROOT%\orvex"

reg query "%KEY%" >nul 2>&1
if errorlevel 1 exit /b 0
reg delete "%KEY%" /f >nul
if errorlevel 1 goto :failed
echo orvex:// links are no longer handled for %SCOPE%.
exit /b 0

:failed
>&2 echo Could not remove %KEY%; the /machine scope needs an administrator.
exit /b 1
