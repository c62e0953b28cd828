// Writes a C++ source that holds a script as string literals, for a tool to
// write it out as it is: the function NAME in namespace NAMESPACE returns
// the script's pieces, each under 32 KiB (ISO C++ asks compilers to take
// string literals of 64 KiB), cut only before a byte below 128, so that no
// piece ends inside a character. The source is rewritten only when it
// changes, so that nothing is compiled again for an unchanged script.
//
//   node embed-script.mjs SCRIPT HEADER NAMESPACE NAME OUTPUT.cpp
import { existsSync, readFileSync, renameSync, writeFileSync } from 'node:fs';

const [scriptPath, header, namespace, name, outputPath] = process.argv.slice(2);
if (!outputPath) {
  console.error('usage: embed-script.mjs SCRIPT HEADER NAMESPACE NAME OUTPUT.cpp');
  process.exit(1);
}
const bytes = readFileSync(scriptPath);
const delimiter = 'script';
if (bytes.includes(`)${delimiter}"`)) {
  console.error(`embed-script.mjs: ${scriptPath} holds ")${delimiter}\\"", which would end its literal`);
  process.exit(1);
}
// A compiler may read a carriage return and line feed as one line end.
if (bytes.length === 0 || bytes.includes(13)) {
  console.error(`embed-script.mjs: ${scriptPath} is empty or holds a carriage return`);
  process.exit(1);
}
const pieceSize = 32 * 1024;
const pieces = [];
for (let start = 0; start < bytes.length;) {
  let end = Math.min(start + pieceSize, bytes.length);
  while (end < bytes.length && end > start && bytes[end] >= 0x80) --end;
  if (end === start) {
    console.error(`embed-script.mjs: ${scriptPath} has no character boundary in ${pieceSize} bytes`);
    process.exit(1);
  }
  pieces.push(bytes.subarray(start, end));
  start = end;
}
// Each piece with its length, which a compiler would otherwise count
// character by character in its constant evaluation, beyond clang's limit
// of steps for the whole array.
const literals = pieces.map((piece) =>
  `    std::string_view(R"${delimiter}(${piece.toString('latin1')})${delimiter}", ${piece.length})`);
const source = Buffer.concat([
  Buffer.from(`// Made by cmake/embed-script.mjs from ${scriptPath.split('/').pop()}.\n` +
    `#include "${header}"\n\nnamespace ${namespace} {\n\n` +
    `std::span<const std::string_view> ${name}() {\n` +
    `  static constexpr std::string_view pieces[] = {\n`, 'utf8'),
  Buffer.from(literals.join(',\n'), 'latin1'),
  Buffer.from(`};\n  return pieces;\n}\n\n}  // namespace ${namespace}\n`, 'utf8'),
]);
if (existsSync(outputPath) && readFileSync(outputPath).equals(source)) process.exit(0);
writeFileSync(`${outputPath}.tmp`, source);
renameSync(`${outputPath}.tmp`, outputPath);
