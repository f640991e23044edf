@echo off
rem Tavrik's clean-up ("清理系统垃圾") on Windows: removes what interrupted
rem writes and copies of the board left in its data\ and mp3\ folders, the
rem user's thumbnail cache and the user's recycle bin, after asking. It never
rem asks for administrator rights. The board passes its data folder in
rem TAVRIK_DATA_ROOT; run by hand, the folder above this script is cleaned.
chcp 65001 > nul
setlocal EnableExtensions DisableDelayedExpansion
set "ROOT=%TAVRIK_DATA_ROOT%"
if "%ROOT%"=="" set "ROOT=%~dp0.."

echo Tavrik clean-up
echo.
echo Leftovers of interrupted writes and copies of the board:
for %%F in ("%ROOT%\data\.*.ini.??????" "%ROOT%\data\.seeding-*" "%ROOT%\data\zdpf\.seeding-*" "%ROOT%\data\zdpf\皮肤.jpg.part" "%ROOT%\mp3\.mp3" "%ROOT%\mp3\.seeding-*") do (
  if exist "%%~F" echo   %%~F  %%~zF bytes
)
echo The thumbnail cache: %LOCALAPPDATA%\Microsoft\Windows\Explorer\thumbcache_*.db
echo The recycle bin of this user
echo.
set "ANSWER="
set /p "ANSWER=Remove them? [y/N] "
if /i not "%ANSWER%"=="y" if /i not "%ANSWER%"=="yes" (
  echo Nothing was removed.
  pause
  exit /b 0
)
for %%F in ("%ROOT%\data\.*.ini.??????" "%ROOT%\data\.seeding-*" "%ROOT%\data\zdpf\.seeding-*" "%ROOT%\data\zdpf\皮肤.jpg.part" "%ROOT%\mp3\.mp3" "%ROOT%\mp3\.seeding-*") do (
  if exist "%%~F" del /f /q "%%~F" 2> nul
)
rem Thumbnails that Explorer holds open stay; the others go.
del /f /q "%LOCALAPPDATA%\Microsoft\Windows\Explorer\thumbcache_*.db" 2> nul
powershell -NoProfile -Command "Clear-RecycleBin -Force -ErrorAction SilentlyContinue"
echo Done.
pause
