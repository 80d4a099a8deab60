# What every Wine run of ours sets; sourced by wine-run.sh, wine-test.sh and
# wine-gui.sh, never run. A 64-bit prefix (it runs the 32-bit builds too);
# never the installers of Wine's .NET and browser engine, and no debugger
# window on a crash: a crash ends the program as a failure.
export WINEARCH=win64
wine_overrides="mscoree,mshtml=;winedbg.exe=d"
