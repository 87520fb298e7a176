@echo off
rem Support check for orvex:// links. Shows where the scheme points for this
rem user and for all users, whether that program is there and its version,
rem and runs the program Windows would start once, with a link naming a
rem folder that does not exist: its own "program missing" answer shows that
rem it starts, reads a link and looks for the companion. Changes nothing.
rem
rem Written for Windows' cmd and for Wine's smaller one: no delayed
rem expansion, no findstr. Paths are only ever used inside quotes, where "&"
rem and parentheses in them are plain text.
setlocal EnableExtensions DisableDelayedExpansion

rem A folder that does not exist, written raw: the launcher takes ":" and "\"
rem in a link's query as they are.
set "LINK=orvex://open?dir=C:\orvex-check-install\no-such-folder"

rem Windows takes this user's registration before the one for all users, so
rem the test run uses that one when it is there.
set "RUN_HKLM=run"
reg query "HKCU\Software\Classes\orvex\shell\open\command" /ve >nul 2>&1
if not errorlevel 1 set "RUN_HKLM="
call :scope HKCU "this user" run
set "USER_STATUS=%errorlevel%"
echo.
call :scope HKLM "all users" %RUN_HKLM%
set "MACHINE_STATUS=%errorlevel%"
echo.

set "RESULT=0"
if "%USER_STATUS%"=="1" set "RESULT=1"
if "%MACHINE_STATUS%"=="1" set "RESULT=1"
if "%USER_STATUS%%MACHINE_STATUS%"=="22" (
  set "RESULT=1"
  echo Result: orvex:// links are not registered. Install the package, or run
  echo register.cmd from the folder that holds orvex-launcher.exe.
) else if "%RESULT%"=="0" (
  echo Result: orvex:// links reach the launcher, and it answers.
) else (
  echo Result: a problem was found, see above.
)

rem A double-clicked script's window closes when it ends: wait, so that the
rem answer can be read. (With input from NUL this returns at once.)
pause
exit /b %RESULT%


rem :scope ROOT LABEL [run]
rem Shows the orvex command under ROOT (HKCU or HKLM), the program it names,
rem that program's version, and with "run" runs it once with LINK.
rem Exit status: 0 when all of it is fine, 1 on a problem, 2 when ROOT has no
rem orvex registration.
:scope
echo orvex:// links for %~2 (%~1\Software\Classes\orvex):
set "KEY=%~1\Software\Classes\orvex\shell\open\command"
reg query "%KEY%" /ve >nul 2>&1
if errorlevel 1 (
  echo   not registered
  exit /b 2
)
rem reg prints "<name>    REG_SZ    <value>", the name in the system's
rem language: "(Default)" in English, two words in some languages. The
rem command is shown straight from the loop: Wine's cmd would read the "%%1"
rem in it as an argument of this script when expanding the variable.
set "COMMAND="
for /f "tokens=1,2,*" %%A in ('reg query "%KEY%" /ve 2^>nul') do (
  if "%%~B"=="REG_SZ" (
    set "COMMAND=%%C"
    echo   command:  %%C
  )
)
for /f "tokens=1,2,3,*" %%A in ('reg query "%KEY%" /ve 2^>nul') do (
  if "%%~C"=="REG_SZ" (
    set "COMMAND=%%D"
    echo   command:  %%D
  )
)
if not defined COMMAND (
  echo   FAILED: the command is not a text value ^(REG_SZ^)
  exit /b 1
)

rem The program is the first word of the command, quoted or not.
set "EXE="
for %%P in (%COMMAND%) do if not defined EXE set "EXE=%%~P"
if not defined EXE (
  echo   FAILED: the command names no program
  exit /b 1
)
echo   program:  "%EXE%"
if not exist "%EXE%" (
  echo   FAILED: there is no such file
  exit /b 1
)

rem wmic is gone from new Windows; Windows PowerShell reads the version.
set "VERSION="
set "ORVEX_CHECK_EXE=%EXE%"
for /f "delims=" %%V in ('powershell -NoProfile -NonInteractive -Command "(Get-Item -LiteralPath $env:ORVEX_CHECK_EXE).VersionInfo.ProductVersion" 2^>nul') do set "VERSION=%%V"
if defined VERSION (
  echo   version:  %VERSION%
) else (
  echo   version:  unknown, Windows PowerShell could not read it
)

if not "%~3"=="run" (
  echo   not used: this user's registration comes first
  exit /b 0
)
echo   test run: "%EXE%" "%LINK%"
echo   expected: the launcher answers that there is no corvane-desk.exe there
"%EXE%" "%LINK%"
rem Only exit status 1 is the launcher's answer to a missing program.
if errorlevel 2 goto :unexpected
if not errorlevel 1 goto :unexpected
echo   exit status 1, as expected: the launcher works
exit /b 0

:unexpected
echo   FAILED: the launcher's exit status should have been 1
exit /b 1
