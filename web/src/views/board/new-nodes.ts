// The nodes a click with a tool places.
import type { Tool } from './board-store';
import type { BoardCanvasNode } from './board-types';
import type { Point } from './layout';

export function toolNode(
  tool: Tool,
  position: Point,
  id: string,
  colors: { stickyColor: string; shapeColor: string },
): BoardCanvasNode | null {
  switch (tool) {
    case 'link':
      return { id, type: 'link', position, data: { url: '', title: '', content: '' } };
    case 'comment':
      return { id, type: 'comment', position, data: { content: '' } };
    case 'sticky':
    case 'text':
    case 'rectangle':
    case 'circle':
    case 'diamond': {
      const color = tool === 'sticky' ? colors.stickyColor : tool === 'text' ? '#94a3b8' : colors.shapeColor;
      return {
        id,
        type: tool,
        position,
        data: { content: '', label: '', title: '', summary: '', recordType: 'note', color },
      };
    }
    default:
      return null;
  }
}
