@echo off
rem Makes orvex-launcher.exe, the program beside this script, the handler of
rem orvex:// links: for the current user (no administrator rights needed), or
rem with /machine for every user of this computer (administrator). Running it
rem again rewrites the same values.
setlocal EnableExtensions DisableDelayedExpansion

set "ROOT=HKCU\Software\Classes"
set "SCOPE=the current user"
if /i "%~1"=="/machine" (
  set "ROOT=HKLM\Software\Classes"
  set "SCOPE=all users"
) else if not "%~1"=="" (
  >&2 echo usage: register.cmd [/machine]
  exit /b 2
)

rem Taken while delayed expansion is off, so a "!" in the folder name stays;
rem from here on the path is only ever expanded late (!EXE!), so "&", "^",
rem ")" or "%" in it are never read as batch syntax.
set "EXE=%~dp0orvex-launcher.exe"
set "KEY=%ROOT%\orvex"
setlocal EnableDelayedExpansion

if not exist "!EXE!" (
  >&2 echo orvex-launcher.exe is not beside this script: "!EXE!"
  exit /b 1
)

rem The command is "<launcher>" "%1": both quoted, so that neither a space in
rem the folder nor one in the link can split them. %%1 is a literal %1.
reg add "!KEY!" /ve /d "URL:orvex" /f >nul
if errorlevel 1 goto :failed
reg add "!KEY!" /v "URL Protocol" /d "" /f >nul
if errorlevel 1 goto :failed
reg add "!KEY!\shell\open\command" /ve /d "\"!EXE!\" \"%%1\"" /f >nul
if errorlevel 1 goto :failed

echo orvex:// links now open "!EXE!" for !SCOPE!.
exit /b 0

:failed
>&2 echo Could not write !KEY!; the /machine scope needs an administrator.
exit /b 1
