// Every text and word list the chat page uses.

export const TITLE_STOP_WORDS: readonly string[] = [
  'the', 'this', 'that', 'with', 'from', 'have', 'been', 'were', 'they', 'their', 'about', 'which', 'would',
  'there', 'what', 'when', 'where', 'will', 'your', 'into', 'than', 'them', 'then', 'some', 'more',
];

export const MISSING_ANSWER_PHRASES: readonly string[] = [
  "i don't have that",
  'i do not have that',
  "i don't have any",
  'i do not have any',
  'no information about',
  'no memories about',
  'not found in your memories',
  "don't have any memories",
  'do not have any memories',
  "couldn't find any",
  'could not find any',
  'no details about',
  'no records about',
  'do not mention',
  "don't mention",
  'not in your memories',
  'nothing about that',
  'no data about',
  'not available in your',
  "i wasn't able to find",
  'i was not able to find',
  'no relevant memories',
];

export const STARTER_CARDS = [
  {
    icon: 'database',
    title: 'Synthesize Data',
    description: 'Combine insights from multiple memories',
    prompt: 'Synthesize my recent memories and find key patterns',
  },
  {
    icon: 'lightbulb',
    title: 'Creative Brainstorm',
    description: 'Generate ideas based on your context',
    prompt: 'Based on my recent thoughts and notes, suggest creative ideas',
  },
  {
    icon: 'circle-check',
    title: 'Check Facts',
    description: 'Verify and cross-reference your memories',
    prompt: 'What are my open tasks and pending decisions?',
  },
] as const;

export const QUICK_PROMPTS: readonly string[] = [
  'What decisions did I make this week?',
  'Summarize my recent meetings',
  'What action items are pending?',
];

export const TYPE_STYLES = {
  decision: { icon: 'target', colour: 'blue', label: 'Decision' },
  insight: { icon: 'lightbulb', colour: 'amber', label: 'Insight' },
  meeting: { icon: 'message-circle', colour: 'green', label: 'Meeting' },
  idea: { icon: 'zap', colour: 'purple', label: 'Idea' },
  context: { icon: 'file-text', colour: 'indigo', label: 'Context' },
  tasklike: { icon: 'list-checks', colour: 'rose', label: 'Task' },
  note: { icon: 'sticky-note', colour: 'slate', label: 'Note' },
} as const;

export type TypeStyle = (typeof TYPE_STYLES)[keyof typeof TYPE_STYLES];

// Types without a style of their own (transcripts among them) look like notes.
export function typeStyle(type: string): TypeStyle {
  return Object.hasOwn(TYPE_STYLES, type) ? TYPE_STYLES[type as keyof typeof TYPE_STYLES] : TYPE_STYLES.note;
}

export const followUps = {
  relateSeveral: 'How do these relate to each other?',
  relateOne: (title: string) => `What else relates to "${title}"?`,
  relateLong: 'What else is related to this?',
  decision: 'What led to this decision?',
  task: "What's the priority here?",
  meeting: 'What came out of this meeting?',
  project: "What's the current status?",
  idea: 'How could I develop this further?',
  fillers: ['Show me a timeline of this', 'What else do you know about this topic?', 'Summarize everything related'],
} as const;

export const texts = {
  somethingWentWrong: 'Something went wrong: ',
  hello: 'Hello, ',
  there: 'there',
  howCanIAssist: 'How can I assist you today?',
  askPlaceholder: 'Ask me anything...',
  askLabel: 'Question',
  inputHint: 'Enter to send · Shift+Enter for new line',
  send: 'Send',
  sources: 'Sources',
  thinkingSteps: ['Searching memories', 'Analyzing context', 'Composing response'],
  saveAMemory: 'Save a memory about this',
  whatToRemember: 'What would you like to remember',
  about: ' about ',
  savePlaceholder: "Type what you'd like to save...",
  saveLabel: 'Memory to save',
  cancel: 'Cancel',
  saveMemory: 'Save Memory',
  saved: "Saved! It'll be processed and added to your memory.",
  openFullPage: 'Open full page',
  closePanel: 'Close (Esc)',
  summary: 'Summary',
  fullContent: 'Full Content',
  tags: 'Tags',
  confidence: 'Confidence:',
} as const;

export const logs = {
  loadThreads: '[chat-store] Failed to load threads:',
  loadMessages: '[chat-store] Failed to load messages:',
  createThread: '[chat-store] Failed to create thread:',
  deleteThread: '[chat-store] Failed to delete thread:',
  askFailed: '[chat-store] askAiStream failed:',
  capture: '[chat] Failed to capture:',
  loadMemory: '[chat] Failed to load memory:',
} as const;

// Waited for after the question's command has answered: over HTTP the last
// chunk travels apart from the answer and may come a little later.
export const DONE_CHUNK_GRACE_MS = 1000;
export const THINKING_STEP_MS = 2000;
export const TITLE_MAX = 50;
export const TITLE_KEEP = 47;
export const QUOTE_MAX = 40;
export const QUOTE_KEEP = 37;
