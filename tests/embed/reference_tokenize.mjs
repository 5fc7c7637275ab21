// Tokenizes each string of a JSON list with the reference tokenizer from
// npm and prints the id lists as JSON.
//   node reference_tokenize.mjs TOKENIZER_JSON STRINGS_JSON
import { readFileSync } from "node:fs";
import { Tokenizer } from "@huggingface/tokenizers";

const [tokenizerFile, stringsFile] = process.argv.slice(2);
const tokenizer = new Tokenizer(JSON.parse(readFileSync(tokenizerFile, "utf8")), {});
const strings = JSON.parse(readFileSync(stringsFile, "utf8"));
process.stdout.write(JSON.stringify(strings.map((text) => tokenizer.encode(text).ids)));
