// Pages show text the user captured from any screen, so nothing may ever
// turn text into markup or code: those paths are banned outright.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const timers = '/^(setTimeout|setInterval)$/';

export const bannedSyntax = [
  { selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']", message: 'Show text as React text.' },
  { selector: "Property[key.name='dangerouslySetInnerHTML']", message: 'Show text as React text.' },
  { selector: 'MemberExpression[property.name=/^(innerHTML|outerHTML)$/]', message: 'Show text as React text.' },
  { selector: "CallExpression[callee.property.name='insertAdjacentHTML']", message: 'Show text as React text.' },
  {
    selector: "CallExpression[callee.object.name='document'][callee.property.name=/^(write|writeln)$/]",
    message: 'document.write is not allowed.',
  },
  { selector: "CallExpression[callee.name='eval']", message: 'eval is not allowed.' },
  { selector: "CallExpression[callee.property.name='eval']", message: 'eval is not allowed.' },
  { selector: "NewExpression[callee.name='Function']", message: 'new Function is not allowed.' },
  { selector: "CallExpression[callee.name='Function']", message: 'Function() is not allowed.' },
  {
    selector: `CallExpression[callee.name=${timers}][arguments.0.type=/^(Literal|TemplateLiteral)$/]`,
    message: 'Pass a function to timers, never a string.',
  },
  {
    selector: `CallExpression[callee.property.name=${timers}][arguments.0.type=/^(Literal|TemplateLiteral)$/]`,
    message: 'Pass a function to timers, never a string.',
  },
];

// Shared helpers named by the rest of the system, kept as it spells them.
const sharedNames = ['parse_tags', 'parse_meta', 'format_relative_time', 'layout_graph_nodes'];

// A function bound to a name (`const recordTitle = () => ...`) is named as a
// declared one is: camelCase or PascalCase, so no underscore. Without type
// information the naming rule sees only declarations, so this catches these.
export const functionNameBan = {
  selector: [
    'VariableDeclarator[id.type="Identifier"][id.name=/_/]',
    '[init.type=/^(ArrowFunctionExpression|FunctionExpression)$/]',
    `:not([id.name=/^(${sharedNames.join('|')})$/])`,
  ].join(''),
  message: 'Functions are named in camelCase (components in PascalCase).',
};

export default tseslint.config(
  { ignores: ['dist', 'node_modules'] },
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    extends: [js.configs.recommended, ...tseslint.configs.strict],
    languageOptions: {
      ecmaVersion: 2023,
      globals: { ...globals.browser, ...globals.node },
    },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'no-eval': 'error',
      'no-implied-eval': 'error',
      'no-new-func': 'error',
      'no-restricted-syntax': ['error', ...bannedSyntax, functionNameBan],
      '@typescript-eslint/no-explicit-any': 'error',
      // Functions are named in camelCase (components in PascalCase), except
      // the shared helpers whose names the other parts of the system use.
      '@typescript-eslint/naming-convention': [
        'error',
        {
          selector: 'function',
          format: ['camelCase', 'PascalCase'],
          filter: { regex: `^(${sharedNames.join('|')})$`, match: false },
        },
      ],
    },
  },
);
