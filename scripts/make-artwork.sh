#!/usr/bin/env bash
# Draws the demo artwork under resources/ with ImageMagick. The pictures are
# committed; run this only to change them. Operators ship their own
# Login.png and Title.png beside the program.
set -euo pipefail
cd "$(dirname "$0")/../resources"
FONT=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
mkdir -p launcher game

# Launcher artwork, 1065 x 671: a panel with soft, partly transparent edges
# and fully transparent corners, a frame around the page and the title.
convert -size 1065x671 xc:none \
  -fill '#000000' -draw 'roundrectangle 40,30 1024,640 60,60' -blur 0x14 -channel A -evaluate multiply 0.85 +channel \
  \( -size 1065x671 xc:none -fill 'gradient:#1b2a4a-#0b1020' -draw 'roundrectangle 60,50 1004,620 40,40' \) -compose over -composite \
  -fill none -stroke '#c9a45c' -strokewidth 3 -draw 'roundrectangle 60,50 1004,620 40,40' \
  -stroke '#c9a45c' -strokewidth 2 -draw 'rectangle 311,182 878,529' \
  -stroke none -fill '#e8c878' -font "$FONT" -pointsize 64 -annotate +100+150 'Korvane' \
  -fill '#9fb3d9' -pointsize 22 -annotate +104+190 '星海远征 · 登录器' \
  -fill '#26385e' -draw 'circle 180,420 180,520' -fill '#c9a45c' -draw 'circle 180,420 180,428' \
  -fill '#6f86b5' -pointsize 16 -annotate +96+600 '© Korvane 演示运营站' \
  PNG32:Login.png

# Game window title picture for the left end of the strip.
convert -size 200x30 xc:none -fill '#e8c878' -font "$FONT" -pointsize 18 -annotate +10+22 'Korvane 星海远征' PNG32:Title.png

button() { # file size background text-colour text
  convert -size "$2" xc:none -fill "$3" -draw "roundrectangle 0,0 $((${2%x*} - 1)),$((${2#*x} - 1)) 5,5" \
    -fill "$4" -font "$FONT" -pointsize 13 -gravity center -annotate +0+0 "$5" "PNG32:$1"
}
round() { # file size fill stroke glyph
  local w=${2%x*} h=${2#*x}
  convert -size "$2" xc:none -fill "$3" -stroke '#c9a45c' -strokewidth 1 \
    -draw "ellipse $((w / 2)),$((h / 2)) $((w / 2 - 1)),$((h / 2 - 1)) 0,360" \
    -stroke "$4" -strokewidth 2 -draw "$5" "PNG32:$1"
}

round launcher/CloseButton.png 29x30 '#2a3b63' '#e8c878' 'line 9,10 19,20 line 19,10 9,20'
round launcher/CloseButtonHL.png 29x30 '#b3423a' '#ffffff' 'line 9,10 19,20 line 19,10 9,20'
round launcher/MinimizeButton.png 27x27 '#2a3b63' '#e8c878' 'line 8,14 18,14'
round launcher/MinimizeButtonHL.png 27x27 '#3f6fb3' '#ffffff' 'line 8,14 18,14'

convert -size 38x30 gradient:'#24355a'-'#111a2e' PNG32:game/TitleBarBG.png
convert -size 92x30 xc:'#0d1424' PNG32:game/WSStateBG.png
for pair in 'FS 59x24 全屏' 'BossKey 97x24 老板键(F10)' 'ClearCache 78x24 清理缓存' 'Refresh 78x24 刷新' 'Xuanfu 59x24 选服'; do
  # shellcheck disable=SC2086 # the pair is split into its words on purpose
  set -- $pair
  button "game/$1.png" "$2" '#2a3b63' '#e8c878' "$3"
  button "game/$1HL.png" "$2" '#c9a45c' '#111a2e' "$3"
done
for pair in 'Min line_8,17_20,17' 'Normal rectangle_8,7_20,18' 'Close line_8,7_20,19_line_20,7_8,19'; do
  # shellcheck disable=SC2086 # the pair is split into its words on purpose
  set -- $pair
  glyph=${2//_/ }
  convert -size 28x26 xc:'#0d1424' -fill none -stroke '#e8c878' -strokewidth 2 -draw "$glyph" "PNG32:game/$1.png"
  convert -size 28x26 xc:'#3f6fb3' -fill none -stroke '#ffffff' -strokewidth 2 -draw "$glyph" "PNG32:game/$1HL.png"
done

# The application's icon.
convert -size 64x64 xc:none -fill '#1b2a4a' -stroke '#c9a45c' -strokewidth 3 -draw 'roundrectangle 3,3 60,60 12,12' \
  -stroke none -fill '#e8c878' -font "$FONT" -pointsize 44 -gravity center -annotate +0+2 'K' PNG32:korvane.png
