#!/bin/sh
# Usage: check-dll.sh Corvane.dll [export ...]
# Fails unless the DLL exports exactly the names given (by default VSTPluginMain and the seven
# AAX entry points, Corvane.dll's) and imports from Windows' own DLLs only.
set -eu
dll=$1
shift
objdump=x86_64-w64-mingw32-objdump

if [ $# -gt 0 ]; then
    expected_exports=$(printf '%s\n' "$@" | sort | tr '\n' ' ' | sed 's/ $//')
else
    expected_exports="ACFCanUnloadNow ACFGetClassFactory ACFGetSDKVersion ACFRegisterComponent ACFRegisterPlugin ACFShutdown ACFStartup VSTPluginMain"
fi

# The export name table: lines "[ n] name" after "[Ordinal/Name Pointer] Table".
exports=$($objdump -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^[ \t]*\[/ { print $NF; next } on { exit }' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$exports" != "$expected_exports" ]; then
    echo "exports: $exports"
    echo "expected: $expected_exports"
    exit 1
fi
echo "exports: $exports"

# Windows' own DLLs (and the API sets that stand for them); anything else, such as the
# compiler's runtime or zlib1.dll, would have to be shipped beside the plug-in.
system_dlls="advapi32 comctl32 comdlg32 crypt32 d2d1 dwrite dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 userenv uuid version winhttp wininet winmm ws2_32 wsock32"
imports=$($objdump -p "$dll" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
status=0
for import in $imports; do
    name=${import%.dll}
    case " $system_dlls " in
        *" $name "*) ;;
        *)
            case $name in
                api-ms-win-*) ;;
                *) echo "imports a DLL that is not Windows' own: $import"; status=1 ;;
            esac
            ;;
    esac
done
echo "imports: $(echo "$imports" | tr '\n' ' ')"
[ "$status" = 0 ] || exit 1

# The version resource itself is read through the Windows API by dll_version_test.
if ! wrestool -l --type=16 "$dll" | grep -q "type=16"; then
    echo "no version resource"
    exit 1
fi
wrestool -l "$dll"
