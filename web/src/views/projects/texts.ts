// Every text the projects and project detail pages show.
import { plural } from '../../lib/records';

export const PROJECT_COLORS = [
  '#6366f1',
  '#8b5cf6',
  '#ec4899',
  '#f43f5e',
  '#f97316',
  '#eab308',
  '#22c55e',
  '#14b8a6',
  '#06b6d4',
  '#3b82f6',
] as const;

export const texts = {
  projects: 'Projects',
  subtitle: 'Organize and group your memories into projects',
  newProject: 'New Project',
  noProjects: 'No projects yet',
  loadFailed: 'Your projects could not be loaded.',
  createFirst: 'Create your first project to organize memories.',
  createProject: 'Create Project',
  createFailed: 'The project was not created:',
  organize: 'Organize your memories',
  cardCount: (n: number) => `${n} ${plural(n, 'Memory', 'Memories')}`,
  open: 'Open',
  deleteProject: 'Delete project',
  name: 'Name',
  namePlaceholder: 'e.g. Product Launch, Research',
  description: 'Description',
  descriptionPlaceholder: 'Optional description...',
  color: 'Color',
  cancel: 'Cancel',
  create: 'Create',
  creating: 'Creating...',

  // project detail
  notFound: 'Project not found',
  backToProjects: 'Back to Projects',
  back: 'Projects',
  detailCount: (n: number) => `${n} ${plural(n, 'memory', 'memories')}`,
  board: 'Board',
  addMemory: 'Add Memory',
  noMemories: 'No memories in this project',
  addHint: 'Add memories to group them together.',
  removeFromProject: 'Remove from project',
} as const;
