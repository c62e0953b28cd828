// Makes the gallery's sheets' player, one script of the scripts named
// after the output, one after another: the module, the calls into it, the
// stitch player and the sheet's own. Each is ended by a line of its own
// with a semicolon, so that no script's last statement runs on into the
// next one's first. Written whole or not at all.
//
//   node make_sheet_player.mjs sheet-player.js SCRIPT...
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

const [outputPath, ...scriptPaths] = process.argv.slice(2);
if (!outputPath || scriptPaths.length === 0) {
  console.error('usage: make_sheet_player.mjs sheet-player.js SCRIPT...');
  process.exit(1);
}
const text = scriptPaths.map((path) => `${readFileSync(path, 'utf8')}\n;\n`).join('');
writeFileSync(`${outputPath}.tmp`, text);
renameSync(`${outputPath}.tmp`, outputPath);
