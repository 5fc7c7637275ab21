import { describe, expect, it } from 'vitest';
import { parseRichText } from './rich-text';

describe('parseRichText', () => {
  it.each([
    ['plain text', 'just words', [{ kind: 'text', text: 'just words' }]],
    [
      'inline marks',
      'a `x` **b** *c* d',
      [
        { kind: 'text', text: 'a ' },
        { kind: 'code', text: 'x' },
        { kind: 'text', text: ' ' },
        { kind: 'bold', text: 'b' },
        { kind: 'text', text: ' ' },
        { kind: 'italic', text: 'c' },
        { kind: 'text', text: ' d' },
      ],
    ],
    [
      'a language name is dropped',
      'see\n```python\nprint(1)\n```\ndone',
      [
        { kind: 'text', text: 'see\n' },
        { kind: 'block', text: 'print(1)' },
        { kind: 'text', text: '\ndone' },
      ],
    ],
    ['names with + # . _ -', '```c++\nint x;```', [{ kind: 'block', text: 'int x;' }]],
    ['a one-line block is all code', '```const x = 1```', [{ kind: 'block', text: 'const x = 1' }]],
    ['a first line of code stays', '```let a = 1;\nlet b = 2;```', [{ kind: 'block', text: 'let a = 1;\nlet b = 2;' }]],
    ['a blank first line', '```\n  code  \n```', [{ kind: 'block', text: 'code' }]],
    ['marks inside a block stay', '```\n**x** `y`\n```', [{ kind: 'block', text: '**x** `y`' }]],
    ['the shortest fence', '```a``` b ```c```', [{ kind: 'block', text: 'a' }, { kind: 'text', text: ' b ' }, { kind: 'block', text: 'c' }]],
    ['an unclosed fence is text', '```open', [{ kind: 'text', text: '```open' }]],
    [
      'markup stays text',
      '<img src=x onerror=alert(1)> <script>x</script>',
      [{ kind: 'text', text: '<img src=x onerror=alert(1)> <script>x</script>' }],
    ],
    ['a lone asterisk', '2 * 3 = 6', [{ kind: 'text', text: '2 * 3 = 6' }]],
  ])('%s', (_, text, pieces) => expect(parseRichText(text)).toEqual(pieces));
});
